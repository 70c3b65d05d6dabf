#!/usr/bin/python3
"""quor2d-batch: decompose every polygon of a GIS file (see quor2d.batch)."""
import os
import sys

sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.realpath(__file__))
# The package quor2d: PYTHONPATH first, then where `cmake --install` puts it
# beside bin/, then the build tree when run from the source tree.
sys.path += [os.path.join(_here, os.pardir, "lib", "python3", "dist-packages"),
             os.path.join(_here, os.pardir, "build", "python")]
from quor2d.batch import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
