"""Builds the extension quor2d._quor2d with CMake (the C++ library and its
pybind11 module) for `pip install .`; the rest is in pyproject.toml."""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    """Configures the source tree in the build folder, builds the target
    _quor2d (the library compiled into the module) and copies it where the
    wheel expects the extension."""

    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build, exist_ok=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 1))
        subprocess.check_call(["cmake", "-S", HERE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DBUILD_TESTING=OFF", "-DQUOR2D_PYTHON=ON",
                               "-DPython_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build, "--target", "_quor2d", "-j", jobs])
        built = os.path.join(build, "python", "quor2d")
        name = [n for n in os.listdir(built) if n.startswith("_quor2d") and n.endswith(".so")]
        if not name:
            raise RuntimeError("the CMake build made no _quor2d module in %s" % built)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        self.copy_file(os.path.join(built, name[0]), target)


# setuptools' own build folder apart from a CMake build in build/.
setup(ext_modules=[Extension("quor2d._quor2d", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-pip"}})
