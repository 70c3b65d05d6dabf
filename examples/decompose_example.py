from shapely.geometry import Polygon
import quor2d

# A 10 x 10 square with a triangular hole.
shape = Polygon([(0, 0), (10, 0), (10, 10), (0, 10)], [[(4, 4), (5, 6), (6, 4)]])

pieces = quor2d.decompose(shape, tau=0.05)
print(len(pieces), "pieces")
for piece in pieces:
    print(piece.wkt)

# The result also holds the cuts; the skeleton of each piece on request.
result = quor2d.decompose(shape, skeleton=True)
for cut in result.cuts:
    print("cut", cut.wkt)
for skeleton in result.skeletons:
    print("skeleton", skeleton.wkt)
