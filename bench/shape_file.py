"""What the shape generators of bench/ share: writing a .poly file, a
counter-clockwise box, and their command line (FAMILY N OUT.poly)."""
import sys


def write_poly(path, rings):
    """rings: list of (type word, [(x, y), ...])."""
    with open(path, "w") as f:
        f.write("%d\n" % len(rings))
        for kind, pts in rings:
            f.write("%d %s\n" % (len(pts), kind))
            for x, y in pts:
                f.write("%.17g %.17g\n" % (x, y))
            f.write(" ".join(str(i + 1) for i in range(len(pts))) + "\n")


def box(x0, y0, x1, y1):
    """Counter-clockwise rectangle."""
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def generator_main(families, argv):
    """Writes family argv[1] at size argv[2] to argv[3]; families maps a
    family's name to a function of N giving its rings (it raises ValueError
    for a size it cannot make)."""
    if len(argv) != 4 or argv[1] not in families:
        sys.stderr.write("usage: %s {%s} N OUT.poly\n" % (argv[0], "|".join(sorted(families))))
        return 2
    try:
        n = int(argv[2])
        if n < 1:
            raise ValueError("N must be positive")
        rings = families[argv[1]](n)
    except ValueError as e:
        sys.stderr.write("%s: %s\n" % (argv[0], e))
        return 2
    write_poly(argv[3], rings)
    return 0
