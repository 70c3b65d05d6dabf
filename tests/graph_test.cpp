/*
 * Exercises the skeleton graph container through its public calls: adding, finding and deleting
 * vertices and directed edges, copying, and printing. The tests build small graphs with add() and
 * read the edges back as target ids with targets(), then compare them with the vertex and edge
 * counters. The rule running through them is that a vertex id is not a position: ids survive
 * deletions and are not handed out again. Failed calls are checked by return value and by the
 * exact text on stdout, so the output is captured around the call concerned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/SkeletonGraph.h"

using namespace quor2d::detail;

namespace {

typedef SkeletonGraph G;

// Returns the id the graph gave the new vertex, which the tests use to address it later.
int add(G& g, double x, double y) {
    sk_node n(x, y);
    return g.AddVertex(n);
}

// Out-edge targets of vertex id, in order.
std::vector<int> targets(const G& g, int id) {
    // An unknown id gives an empty list, just like a vertex without out-edges. Where the
    // difference matters, IsVertex has to be checked as well.
    std::vector<int> out;
    const G::Vertex* v = g.GetVertex(id);
    if (v != nullptr)
        for (const G::Edge& e : v->edgelist) out.push_back(e.vertex2id);
    return out;
}

TEST(GraphContainer, AddVertexGivesConsecutiveIdsAndNeverMergesEqualData) {
    G g;
    EXPECT_EQ(0, add(g, 1.5, 2.5));
    EXPECT_EQ(1, add(g, 1.5, 2.5));
    EXPECT_EQ(2, g.GetVertexCount());
    EXPECT_EQ(0, g.GetEdgeCount());
    ASSERT_NE(nullptr, g.GetVertex(1));
    EXPECT_DOUBLE_EQ(1.5, g.GetVertex(1)->data.x);

    std::vector<sk_node> batch = {sk_node(0, 0), sk_node(1, 0)};
    // A batch returns the id of its first vertex: two vertices exist already, so the new ones get
    // 2 and 3.
    EXPECT_EQ(2, g.AddVertex(batch));
    EXPECT_EQ(4, g.GetVertexCount());
    std::vector<sk_node> none;
    // An empty batch has no first id to report, so it returns the marker -999 and leaves the graph
    // unchanged.
    EXPECT_EQ(-999, g.AddVertex(none));
    EXPECT_EQ(4, g.GetVertexCount());
}

TEST(GraphContainer, AddEdgeAcceptsOnlyExistingEnds) {
    struct Case {
        const char* name;
        int from, to;
        int ret;
        std::string out;
    };
    const Case cases[] = {
        {"both exist", 0, 2, 0, ""},
        {"self loop", 1, 1, 0, ""},
        {"missing target", 0, 7, -1, "\nAddEdge: v1 0 and/or v2 7not in graph"},
        {"missing source", 9, 1, -1, "\nAddEdge: v1 9 and/or v2 1not in graph"},
        {"negative id", -1, 0, -1, "\nAddEdge: v1 -1 and/or v2 0not in graph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh graph with ids 0 to 2 for each case, so the edge count afterwards is exactly
        // what this one call added.
        G g;
        add(g, 0, 0);
        add(g, 1, 0);
        add(g, 2, 0);
        testing::internal::CaptureStdout();
        int r = g.AddEdge(c.from, c.to, sk_edge(1.0));
        EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.ret, r);
        // A refused edge must not be counted, and the loop below checks that no vertex kept a
        // half-made edge either.
        EXPECT_EQ(c.ret == 0 ? 1 : 0, g.GetEdgeCount());
        if (c.ret == 0) {
            EXPECT_EQ(std::vector<int>{c.to}, targets(g, c.from));
        } else {
            for (int id = 0; id < 3; ++id) EXPECT_TRUE(targets(g, id).empty());
        }
    }
}

// A link in both directions takes two AddEdge calls and counts as 2 edges. After the first call b
// does not yet know a.
TEST(GraphContainer, EdgesAreDirectedAndCountedOneByOne) {
    G g;
    int a = add(g, 0, 0), b = add(g, 1, 0);
    EXPECT_EQ(0, g.AddEdge(a, b, sk_edge(2.0)));
    EXPECT_EQ(1, g.GetEdgeCount());
    EXPECT_TRUE(g.GetVertex(a)->hasEdgeTo(b));
    EXPECT_FALSE(g.GetVertex(b)->hasEdgeTo(a));
    EXPECT_EQ(0, g.AddEdge(b, a, sk_edge(2.0)));
    EXPECT_EQ(2, g.GetEdgeCount());
    EXPECT_DOUBLE_EQ(2.0, g.GetVertex(b)->edgelist[0].weight.weight);
}

TEST(GraphContainer, CopyReproducesIdsDataEdgesAndCounters) {
    G src;
    add(src, 0, 0);
    add(src, 1, 2);
    add(src, 3, 4);
    src.AddEdge(0, 1, sk_edge(1.0));
    src.AddEdge(1, 0, sk_edge(1.0));
    src.AddEdge(2, 1, sk_edge(0.5));
    // Removing vertex 0 takes the edges 0-1 and 1-0 with it. Left are ids 1 and 2 at positions 0
    // and 1, the edge 2-1, and 3 as the next id, so a copy that renumbered vertices by position
    // would be caught.
    src.DeleteVertex(0);  // ids no longer equal positions

    for (int start : {0, 5}) {  // into an empty graph and over a filled one
        SCOPED_TRACE(start);
        G dst;
        for (int i = 0; i < start; ++i) add(dst, 9, 9);
        // With start 5 the target already holds ids 0 to 4. Assignment must replace these vertices
        // and also take over the source's next id, 3, rather than keep its own 5.
        dst = src;
        EXPECT_EQ(src.GetVertexCount(), dst.GetVertexCount());
        EXPECT_EQ(src.GetEdgeCount(), dst.GetEdgeCount());
        EXPECT_EQ(src.GetNextVID(), dst.GetNextVID());
        ASSERT_EQ(src.v.size(), dst.v.size());
        // Walks by position, so the copy must keep the storage order too, while the edges are
        // compared through ids.
        for (size_t i = 0; i < src.v.size(); ++i) {
            EXPECT_EQ(src.v[i].vid, dst.v[i].vid);
            EXPECT_TRUE(src.v[i].data == dst.v[i].data);
            EXPECT_EQ(targets(src, src.v[i].vid), targets(dst, dst.v[i].vid));
        }
        // The copy is independent of the source.
        EXPECT_EQ(3, add(dst, 7, 7));
        // Adding to the copy must leave the source at its 2 vertices.
        EXPECT_EQ(2, src.GetVertexCount());
    }
}

TEST(GraphContainer, LookupAndDeletionKeepIdsStable) {
    G g;
    for (int i = 0; i < 5; ++i) add(g, i, 0);
    g.AddEdge(0, 2, sk_edge(1));
    g.AddEdge(2, 0, sk_edge(1));
    g.AddEdge(2, 4, sk_edge(1));
    g.AddEdge(4, 2, sk_edge(1));
    g.AddEdge(1, 3, sk_edge(1));
    EXPECT_EQ(5, g.GetEdgeCount());

    // Of the 5 edges, 4 touch vertex 2, which leaves only 1-3.
    EXPECT_EQ(0, g.DeleteVertex(2));  // drops its 2 out-edges and the 2 edges to it
    EXPECT_EQ(4, g.GetVertexCount());
    EXPECT_EQ(1, g.GetEdgeCount());
    EXPECT_FALSE(g.IsVertex(2));
    // Each vertex was created with x equal to its id, so matching data proves that the lookup
    // still finds the right one after the gap at 2.
    for (int id : {0, 1, 3, 4}) {
        ASSERT_TRUE(g.IsVertex(id)) << id;
        EXPECT_EQ(id, g.GetVertex(id)->vid);
        EXPECT_DOUBLE_EQ(id, g.GetVertex(id)->data.x);
    }
    EXPECT_TRUE(targets(g, 0).empty());
    EXPECT_EQ(std::vector<int>{3}, targets(g, 1));
    // Four vertices remain, yet the new id is 5: it comes from a running counter, not from the
    // vertex count.
    EXPECT_EQ(5, add(g, 5, 0));  // ids are not reused

    // Deleting the same id a second time reports failure by -1 and a message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, g.DeleteVertex(2));
    EXPECT_EQ("\nDeleteVertex: vertex not in graph", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(g.IsVertex(-3));
    EXPECT_FALSE(g.IsVertex(100));
    // A lookup in an empty graph gives null too.
    EXPECT_EQ(nullptr, G().GetVertex(0));
}

TEST(GraphContainer, EdgeRemovalByDirection) {
    struct Case {
        const char* name;
        int which;  // 0: from, 1: to, 2: all
        int removed;
        int left;
    };
    // Of the five edges built below, 0-1 and 0-2 leave vertex 0 and 1-0 enters it. Removing from,
    // to or all thus takes 2, 1 or 3 edges and leaves 3, 4 or 2.
    const Case cases[] = {{"from", 0, 2, 3}, {"to", 1, 1, 4}, {"all", 2, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G g;
        for (int i = 0; i < 3; ++i) add(g, i, 0);
        g.AddEdge(0, 1, sk_edge(1));
        g.AddEdge(0, 2, sk_edge(1));
        g.AddEdge(1, 0, sk_edge(1));
        g.AddEdge(1, 2, sk_edge(1));
        g.AddEdge(2, 1, sk_edge(1));
        int r = c.which == 0 ? g.DeleteAllEdgesFromV(0) : c.which == 1 ? g.DeleteAllEdgesToV(0) : g.DeleteAllEdges(0);
        EXPECT_EQ(c.removed, r);
        EXPECT_EQ(c.left, g.GetEdgeCount());
        // Removing edges keeps the vertices, even one that has lost all its edges.
        EXPECT_EQ(3, g.GetVertexCount());
    }
}

TEST(GraphContainer, VertexDataLookupUsesPositionTolerance) {
    struct Case {
        double x, y;
        bool found;
    };
    // Offsets of 5e-11 in both coordinates still match, while 1e-9 in either one alone does not,
    // so the tolerance lies between them and applies to x and y alike.
    const Case cases[] = {{1, 2, true}, {1 + 5e-11, 2 - 5e-11, true}, {1 + 1e-9, 2, false}, {1, 2 + 1e-9, false}};
    G g;
    add(g, 1, 2);
    for (const Case& c : cases) {
        sk_node n(c.x, c.y);
        EXPECT_EQ(c.found, g.IsVertex(n)) << c.x << " " << c.y;
    }
    sk_node n(1, 2);
    // Deletion also accepts vertex data in place of an id and finds the vertex by its position.
    EXPECT_EQ(0, g.DeleteVertex(n));
    EXPECT_EQ(0, g.GetVertexCount());
}

TEST(GraphContainer, DisplayListsVerticesWithEdges) {
    G g;
    add(g, 0, 0);
    add(g, 1.5, 2);
    g.AddEdge(0, 1, sk_edge(1));
    g.AddEdge(1, 0, sk_edge(1));
    // An edge from a vertex to itself is listed like the others, after 1-0 because it was added
    // later. Its weight of 0.5 shows that the number in parentheses is the weight.
    g.AddEdge(1, 1, sk_edge(0.5));
    testing::internal::CaptureStdout();
    g.DisplayGraph();
    std::string expect =
        "\n"
        "  0: id =  0, data = [0 0 ], edges={1(1 )} Predecessors={} \n\n"
        "  1: id =  1, data = [1.5 2 ], edges={0(1 ), 1(0.5 )} Predecessors={} \n\n";
    EXPECT_EQ(expect, testing::internal::GetCapturedStdout());
}

}  // namespace
