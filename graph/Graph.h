// Generic weighted directed graph whose vertices carry user data.
//
// Vertices get consecutive ids (never reused) and are stored in insertion
// order; every vertex keeps its out-edges, each holding the target id and the
// edge data. The class family mirrors the usual split into an undirected,
// a non-multi and a weighted facet (UG, NMG, WG) that all share one
// BaseGraph through virtual inheritance; Graph combines them.
//
// Requirements on the data types: VERTEX is printable with << and
// comparable with == (the comparison used by the data lookups); WEIGHT is
// printable with <<.
#pragma once

#include <iomanip>
#include <iostream>
#include <vector>

namespace quor2d::detail {

namespace graph {

// One directed edge as stored at its source vertex.
template <class VERTEX, class WEIGHT>
class WtEdgeType {
public:
    WtEdgeType() : vertex2id(-1) {}
    WtEdgeType(int v2id, const WEIGHT& w) : vertex2id(v2id), weight(w) {}

    int vertex2id;  // target vertex id
    WEIGHT weight;  // edge data
};

// One vertex: data, id, out-edges in insertion order, predecessor list.
template <class VERTEX, class WEIGHT>
class WtVertexType {
public:
    typedef WtEdgeType<VERTEX, WEIGHT> EDGE;

    WtVertexType() : vid(-1) {}
    WtVertexType(const VERTEX& d, int id) : data(d), vid(id) {}

    // Whether an out-edge to vertex id exists.
    bool hasEdgeTo(int id) const {
        for (const EDGE& e : edgelist)
            if (e.vertex2id == id) return true;
        return false;
    }

    VERTEX data;
    int vid;
    std::vector<EDGE> edgelist;
    std::vector<EDGE> predecessors;  // not maintained by AddEdge; shown by the display
};

template <class VERTEX>
class AbstractGraph {
public:
    virtual ~AbstractGraph() {}
};

template <class VERTEX, class WEIGHT>
class BaseGraph : public AbstractGraph<VERTEX> {
public:
    typedef WtVertexType<VERTEX, WEIGHT> Vertex;
    typedef WtEdgeType<VERTEX, WEIGHT> Edge;

    BaseGraph() {}
    ~BaseGraph() override {}

    virtual int AddVertex(VERTEX& data) {
        int id = vertIDs++;
        v.push_back(Vertex(data, id));
        if (reserveEdgesPerVertex > 0) v.back().edgelist.reserve(reserveEdgesPerVertex);
        ++numVerts;
        return id;
    }

    // Adds every element in order; returns the first id, -999 for an empty vector.
    virtual int AddVertex(std::vector<VERTEX>& data) {
        if (data.empty()) return -999;
        int first = AddVertex(data[0]);
        for (size_t i = 1; i < data.size(); ++i) AddVertex(data[i]);
        return first;
    }

    // Removes a vertex and every edge to it; -1 (with a message) when absent.
    virtual int DeleteVertex(int id) {
        int pos = findPos(id);
        if (pos < 0) {
            std::cout << "\nDeleteVertex: vertex not in graph";
            return -1;
        }
        eraseAt(pos);
        return 0;
    }

    virtual int DeleteVertex(VERTEX& data) {
        int pos = findPosByData(data);
        if (pos < 0) {
            std::cout << "\nDeleteVertex: vertex not in graph";
            return -1;
        }
        eraseAt(pos);
        return 0;
    }

    // Removes every edge from and to the vertex; returns how many went.
    virtual int DeleteAllEdges(int id) { return DeleteAllEdgesFromV(id) + DeleteAllEdgesToV(id); }

    virtual bool IsVertex(int id) const { return findPos(id) >= 0; }

    // Whether a vertex has data equal (in VERTEX's ==) to the given data.
    virtual bool IsVertex(VERTEX& data) const { return findPosByData(data) >= 0; }

    virtual void DisplayGraph() const { Display(std::cout); }

    virtual int DeleteAllEdgesToV(int id) {
        int removed = 0;
        for (Vertex& vx : v) {
            std::vector<Edge>& el = vx.edgelist;
            size_t w = 0;
            for (size_t r = 0; r < el.size(); ++r) {
                if (el[r].vertex2id == id) {
                    ++removed;
                    continue;
                }
                if (w != r) el[w] = el[r];
                ++w;
            }
            el.resize(w);
        }
        numEdges -= removed;
        return removed;
    }

    virtual int DeleteAllEdgesToV(VERTEX& data) {
        int pos = findPosByData(data);
        return pos < 0 ? 0 : DeleteAllEdgesToV(v[pos].vid);
    }

    virtual int DeleteAllEdgesFromV(int id) {
        int pos = findPos(id);
        if (pos < 0) return 0;
        int removed = (int)v[pos].edgelist.size();
        v[pos].edgelist.clear();
        numEdges -= removed;
        return removed;
    }

    virtual int DeleteAllEdgesFromV(VERTEX& data) {
        int pos = findPosByData(data);
        return pos < 0 ? 0 : DeleteAllEdgesFromV(v[pos].vid);
    }

    // Appends the directed edge from -> to; -1 (with a message) when either
    // end is not a vertex.
    int AddEdge(int from, int to, WEIGHT data) {
        int pos = findPos(from);
        if (pos >= 0 && IsVertex(to)) {
            v[pos].edgelist.push_back(Edge(to, data));
            ++numEdges;
            return 0;
        }
        std::cout << "\nAddEdge: v1 " << from << " and/or v2 " << to << "not in graph";
        return -1;
    }

    // The vertex with this id, null when there is none.
    Vertex* GetVertex(int id) {
        int pos = findPos(id);
        return pos < 0 ? nullptr : &v[pos];
    }
    const Vertex* GetVertex(int id) const {
        int pos = findPos(id);
        return pos < 0 ? nullptr : &v[pos];
    }

    int GetVertexCount() const { return numVerts; }
    int GetEdgeCount() const { return numEdges; }
    int GetNextVID() const { return vertIDs; }
    const std::vector<Vertex>& GetVertices() const { return v; }

    void Display(std::ostream& out) const {
        out << "\n";
        for (size_t i = 0; i < v.size(); ++i) {
            out << std::setw(3) << i << ": ";
            const Vertex& vx = v[i];
            out << "id =" << std::setw(3) << vx.vid << ", data = [" << vx.data << "], edges={";
            printEdges(out, vx.edgelist);
            out << "} Predecessors={";
            printEdges(out, vx.predecessors);
            out << "} \n";
            out << "\n";
        }
    }

    int vertIDs = 0;  // id of the next vertex
    int numVerts = 0;
    int numEdges = 0;
    int reserveEdgesPerVertex = 0;  // capacity reserved in each new vertex's edge list
    std::vector<Vertex> v;          // vertices in insertion order

protected:
    // Position of the vertex with this id: ids equal positions until a vertex
    // is deleted, so probe there first, then scan back, then forward.
    int findPos(int id) const {
        int n = (int)v.size();
        if (n == 0 || id < 0) return -1;
        int start = id < n - 1 ? id : n - 1;
        if (v[start].vid == id) return start;
        for (int i = start - 1; i >= 0; --i)
            if (v[i].vid == id) return i;
        for (int i = start + 1; i < n; ++i)
            if (v[i].vid == id) return i;
        return -1;
    }

    int findPosByData(const VERTEX& data) const {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].data == data) return (int)i;
        return -1;
    }

    void eraseAt(int pos) {
        int id = v[pos].vid;
        numEdges -= (int)v[pos].edgelist.size();
        v.erase(v.begin() + pos);
        --numVerts;
        DeleteAllEdgesToV(id);
    }

    static void printEdges(std::ostream& out, const std::vector<Edge>& el) {
        for (size_t k = 0; k < el.size(); ++k) {
            if (k) out << ", ";
            out << el[k].vertex2id << "(" << el[k].weight << ")";
        }
    }
};

// The undirected, non-multi and weighted facets add no data of their own.
template <class VERTEX, class WEIGHT, class BASE>
class UG : public virtual BASE {};

template <class VERTEX, class WEIGHT, class BASE>
class NMG : public virtual BASE {};

template <class VERTEX, class WEIGHT, class BASE>
class WG : public virtual BASE {};

template <class UGT, class NMGT, class WGT, class VERTEX, class WEIGHT>
class Graph : public UGT, public NMGT, public WGT {
public:
    Graph() {}
    ~Graph() override {}
    void DisplayGraph() const override { BaseGraph<VERTEX, WEIGHT>::DisplayGraph(); }
};

}  // namespace graph

}  // namespace quor2d::detail
