"""quor2d-batch and decompose_dask on a small GeoJSON made for them: valid
polygons, a MultiPolygon, a hole, a bow tie (invalid), an empty geometry, a
sliver hole, a point, attributes of several types."""
import json
import math
import os
import subprocess
import sys
import time

import pytest
from shapely.geometry import shape
from shapely.ops import unary_union

fiona = pytest.importorskip("fiona")

from quor2d import batch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "data", "batch.geojson")
SOURCE_DIR = os.environ.get("QUOR2D_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
SCRIPT = os.path.join(SOURCE_DIR, "tools", "batch.py")
EXTRA = ("q2d_feat", "q2d_part", "q2d_piece", "q2d_concav")


def run_batch(*args):
    return subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True, timeout=600)


def source_features():
    with fiona.open(FIXTURE) as src:
        return [(shape(f["geometry"]) if f["geometry"] else None, dict(f["properties"])) for f in src]


def read_output(path):
    """(crs_wkt, [(properties, geometry)]) of a written file, in file order."""
    with fiona.open(path) as src:
        return src.crs_wkt, [(dict(f["properties"]), shape(f["geometry"])) for f in src]


def as_comparable(rows):
    return [(sorted(p.items()), g.wkb_hex) for p, g in rows]


def assert_pieces_tile_their_sources(rows, make_valid):
    """The pieces of every (feature, part) cover the part exactly: their
    union equals it and their areas add up to its area (no overlap)."""
    from shapely.validation import make_valid as repair

    sources = source_features()
    groups = {}
    for props, geom in rows:
        groups.setdefault((props["q2d_feat"], props["q2d_part"]), []).append(geom)
        # The source's attributes are carried unchanged.
        src_props = sources[props["q2d_feat"]][1]
        assert {k: props[k] for k in src_props} == src_props
        assert props["q2d_concav"] >= 0
    for (f, k), pieces in groups.items():
        geom = sources[f][0]
        if not geom.is_valid:
            assert make_valid
            geom = repair(geom)
        parts = list(geom.geoms) if hasattr(geom, "geoms") else [geom]
        part = parts[k]
        union = unary_union(pieces)
        assert union.symmetric_difference(part).area <= 1e-9 * part.area + 1e-12, (f, k)
        assert abs(sum(p.area for p in pieces) - part.area) <= 1e-9 * part.area, (f, k)
    return groups


def test_without_make_valid_invalid_empty_and_other_features_are_skipped(tmp_path):
    out = str(tmp_path / "pieces.geojson")
    res = run_batch(FIXTURE, "-o", out, "--jobs", "1")
    assert res.returncode == 1, res.stderr
    _crs, rows = read_output(out)
    groups = assert_pieces_tile_their_sources(rows, make_valid=False)
    # Features 0, 1, 2 (two parts) and 5 are written; 3, 4 and 6 skipped.
    assert sorted(groups) == [(0, 0), (1, 0), (2, 0), (2, 1), (5, 0)]
    assert "7 features, 5 polygons, %d pieces, 3 skipped" % len(rows) in res.stderr
    assert "skipped feature 3: invalid geometry" in res.stderr
    assert "skipped feature 4: empty geometry" in res.stderr
    assert "skipped feature 6: geometry is a Point" in res.stderr
    # The notched square needs a cut; the sliver hole is dropped, not refused.
    assert len(groups[(0, 0)]) >= 2
    assert len(groups[(5, 0)]) == 1


def test_make_valid_repairs_the_bow_tie(tmp_path):
    out = str(tmp_path / "pieces.geojson")
    res = run_batch(FIXTURE, "-o", out, "--make-valid")
    assert res.returncode == 1, res.stderr  # the empty geometry and the point stay skipped
    _crs, rows = read_output(out)
    groups = assert_pieces_tile_their_sources(rows, make_valid=True)
    assert (3, 0) in groups and (3, 1) in groups
    assert "2 skipped" in res.stderr


def test_one_job_and_two_jobs_write_the_same_features(tmp_path):
    one, two = str(tmp_path / "one.gpkg"), str(tmp_path / "two.gpkg")
    assert run_batch(FIXTURE, "-o", one, "--jobs", "1", "--make-valid").returncode == 1
    assert run_batch(FIXTURE, "-o", two, "--jobs", "2", "--make-valid").returncode == 1
    assert as_comparable(read_output(one)[1]) == as_comparable(read_output(two)[1])


def test_crs_and_attribute_types_are_kept(tmp_path):
    # A projected input in a GeoPackage: the output keeps its CRS and schema.
    src = str(tmp_path / "projected.gpkg")
    with fiona.open(FIXTURE) as f:
        schema = f.schema
        feats = [ft for ft in f if ft["geometry"] is not None and ft["properties"]["kind"] == "good"]
    with fiona.open(src, "w", driver="GPKG", schema=schema, crs="EPSG:3857") as dst:
        for ft in feats:
            dst.write(ft)
    out = str(tmp_path / "pieces.shp")
    res = run_batch(src, "-o", out)
    assert res.returncode == 0, res.stderr
    with fiona.open(src) as a, fiona.open(out) as b:
        assert a.crs == b.crs
        for name in schema["properties"]:
            assert name in b.schema["properties"]
        for name in EXTRA:
            assert name in b.schema["properties"]
    # --where picks features by attribute.
    res = run_batch(src, "-o", str(tmp_path / "frame.geojson"), "--where", "name = 'frame'")
    assert res.returncode == 0, res.stderr
    rows = read_output(str(tmp_path / "frame.geojson"))[1]
    assert {p["name"] for p, _g in rows} == {"frame"}


@pytest.mark.parametrize("args, message", [
    ([], "required"),
    (["-o", "out.unknown"], "cannot tell the output format"),
    (["-o", "out.geojson", "--jobs", "0"], "--jobs must be at least 1"),
    (["-o", "out.geojson", "--tau", "-1"], "--tau must be"),
    (["-o", "out.geojson", "--tau", "1e39"], "--tau must be"),  # beyond single precision
    (["-o", "out.geojson", "--feature-timeout", "0"], "--feature-timeout must be"),
    (["-o", "out.geojson", "--feature-timeout", "-1"], "--feature-timeout must be"),
    (["-o", "out.geojson", "--feature-timeout", "nan"], "--feature-timeout must be"),
])
def test_bad_usage_exits_with_status_2(tmp_path, args, message):
    res = subprocess.run([sys.executable, SCRIPT, FIXTURE] + args, capture_output=True, text=True,
                         cwd=str(tmp_path), timeout=120)
    assert res.returncode == 2
    assert message in res.stderr


def test_output_that_is_the_input_is_refused_and_the_input_kept(tmp_path):
    src = str(tmp_path / "shapes.geojson")
    with open(FIXTURE, "rb") as f:
        original = f.read()
    with open(src, "wb") as f:
        f.write(original)
    res = run_batch(src, "-o", src)
    assert res.returncode == 2
    assert "is the input" in res.stderr
    with open(src, "rb") as f:
        assert f.read() == original
    # A GeoPackage keeps its other layers: another layer of the same file is fine.
    gpkg = str(tmp_path / "shapes.gpkg")
    with fiona.open(FIXTURE) as f:
        schema, feats = f.schema, [ft for ft in f if ft["properties"]["kind"] == "good"]
    with fiona.open(gpkg, "w", driver="GPKG", schema=schema) as dst:
        for ft in feats:
            dst.write(ft)
    res = run_batch(gpkg, "-o", gpkg)
    assert res.returncode == 2
    assert "layer 'shapes'" in res.stderr
    assert len(fiona.open(gpkg, layer="shapes")) == len(feats)
    res = run_batch(gpkg, "-o", gpkg, "--out-layer", "pieces")
    assert res.returncode == 0, res.stderr
    assert sorted(fiona.listlayers(gpkg)) == ["pieces", "shapes"]
    assert len(fiona.open(gpkg, layer="shapes")) == len(feats)


def test_csv_and_shapefile_outputs_keep_geometry_and_text(tmp_path):
    # CSV holds the pieces as WKT; a Shapefile keeps letters beyond Latin-1.
    src = str(tmp_path / "names.geojson")
    with fiona.open(FIXTURE) as f:
        schema, feats = f.schema, [ft for ft in f if ft["properties"]["kind"] == "good"]
    with fiona.open(src, "w", driver="GeoJSON", schema=schema) as dst:
        for k, ft in enumerate(feats):
            props = dict(ft["properties"])
            props["name"] = "Zürich-東京-%d" % k
            dst.write({"type": "Feature", "geometry": ft["geometry"], "properties": props})
    for ext in ("csv", "shp"):
        out = str(tmp_path / ("pieces." + ext))
        res = run_batch(src, "-o", out)
        assert res.returncode == 0, (ext, res.stderr)
        with fiona.open(out) as f:
            rows = list(f)
        assert rows, ext
        names = {r["properties"]["name"] for r in rows}
        assert names == {"Zürich-東京-%d" % k for k in range(len(feats))}, ext
        if ext == "csv":
            from shapely import wkt

            area = sum(wkt.loads(r["properties"]["WKT"]).area for r in rows)
        else:
            area = sum(shape(r["geometry"]).area for r in rows)
        assert area == pytest.approx(sum(shape(ft["geometry"]).area for ft in feats), rel=1e-9), ext


def test_non_finite_coordinates_are_named_as_the_reason_for_the_skip(tmp_path):
    src = str(tmp_path / "nan.gpkg")
    notch = [(0, 0), (10, 0), (10, 10), (5, 3), (0, 10), (0, 0)]
    with fiona.open(src, "w", driver="GPKG", schema={"geometry": "Polygon", "properties": {"k": "int"}}) as dst:
        for k, ring in enumerate([notch, [(0, 0), (float("nan"), 0)] + notch[2:]]):
            dst.write({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [ring]},
                       "properties": {"k": k}})
    for extra in ([], ["--make-valid"]):
        out = str(tmp_path / "pieces.geojson")
        res = run_batch(src, "-o", out, *extra)
        assert res.returncode == 1, res.stderr
        assert "skipped feature 1: coordinate is not a finite number: nan, 0.0\n" in res.stderr
        assert len(res.stderr.strip().split("\n")) == 2, res.stderr
        assert {p["k"] for p, _g in read_output(out)[1]} == {0}


@pytest.mark.parametrize("ext", ["gpkg", "shp", "geojson"])
def test_an_input_attribute_named_like_an_added_one_but_for_case(tmp_path, ext):
    src = str(tmp_path / "upper.geojson")
    with fiona.open(FIXTURE) as f:
        schema, feats = dict(f.schema), [ft for ft in f if ft["properties"]["kind"] == "good"]
    schema["properties"] = dict(schema["properties"], Q2D_Part="int")
    with fiona.open(src, "w", driver="GeoJSON", schema=schema) as dst:
        for ft in feats:
            dst.write({"type": "Feature", "geometry": ft["geometry"],
                       "properties": dict(ft["properties"], Q2D_Part=7)})
    out = str(tmp_path / ("pieces." + ext))
    res = run_batch(src, "-o", out)
    if ext == "geojson":
        # GeoJSON keeps both names apart.
        assert res.returncode == 0, res.stderr
        with open(out) as f:
            rows = [ft["properties"] for ft in json.load(f)["features"]]
        assert {r["Q2D_Part"] for r in rows} == {7} and {r["q2d_part"] for r in rows} == {0, 1}
        return
    # Refused by name, before any file is made.
    assert res.returncode == 2
    assert res.stderr.endswith("error: the input already has an attribute 'Q2D_Part'; "
                               "quor2d-batch adds one named 'q2d_part'\n"), res.stderr
    assert not os.path.exists(out)


def test_an_input_attribute_fid_is_kept_in_a_geopackage(tmp_path):
    # A GeoPackage's own feature ids live in "fid" by default; pieces share
    # their feature's fid, which need not even be a number.
    src = str(tmp_path / "fid.geojson")
    with fiona.open(FIXTURE) as f:
        schema, feats = dict(f.schema), [ft for ft in f if ft["properties"]["kind"] == "good"]
    schema["properties"] = dict(schema["properties"], fid="str")
    with fiona.open(src, "w", driver="GeoJSON", schema=schema) as dst:
        for k, ft in enumerate(feats):
            dst.write({"type": "Feature", "geometry": ft["geometry"],
                       "properties": dict(ft["properties"], fid="parcel-%d" % k)})
    out = str(tmp_path / "pieces.gpkg")
    res = run_batch(src, "-o", out)
    assert res.returncode == 0, res.stderr
    assert "Traceback" not in res.stderr
    rows = read_output(out)[1]
    assert len(rows) > len(feats)
    assert {p["fid"] for p, _g in rows} == {"parcel-%d" % k for k in range(len(feats))}
    for p, _g in rows:
        assert p["fid"] == "parcel-%d" % p["q2d_feat"]  # carried from its own feature


def test_missing_input_exits_with_status_2(tmp_path):
    res = run_batch(str(tmp_path / "missing.geojson"), "-o", str(tmp_path / "o.geojson"))
    assert res.returncode == 2
    assert "no such file" in res.stderr


def test_dask_local_cluster_writes_the_same_features(tmp_path):
    distributed = pytest.importorskip("distributed")
    local = str(tmp_path / "local.geojson")
    assert run_batch(FIXTURE, "-o", local, "--jobs", "2", "--make-valid").returncode == 1
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        remote = str(tmp_path / "dask.geojson")
        summary = batch.decompose_dask(FIXTURE, remote, client=client, make_valid=True, partition=2)
        assert [i for i, _r in summary.skipped] == [4, 6]
        # The command line against the same cluster, by address.
        by_address = str(tmp_path / "address.geojson")
        res = run_batch(FIXTURE, "-o", by_address, "--make-valid", "--dask", cluster.scheduler_address)
        assert res.returncode == 1, res.stderr
    assert as_comparable(read_output(local)[1]) == as_comparable(read_output(remote)[1])
    assert as_comparable(read_output(local)[1]) == as_comparable(read_output(by_address)[1])


def write_squares(path, count, hole=None, driver="GeoJSON", crs=None, z=False):
    """count notched squares side by side, each with an optional hole."""
    notch = [(0, 0), (10, 0), (10, 10), (5, 3), (0, 10)]
    schema = {"geometry": "3D Polygon" if z else "Polygon", "properties": {"k": "int"}}
    kwargs = {"crs_wkt": crs} if crs else {}
    with fiona.open(path, "w", driver=driver, schema=schema, **kwargs) as dst:
        for k in range(count):
            rings = [[(x + 20 * k, y) + ((1.0,) if z else ()) for x, y in notch + notch[:1]]]
            if hole:
                rings.append([(x + 20 * k, y) + ((1.0,) if z else ()) for x, y in hole + hole[:1]])
            dst.write({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": rings},
                       "properties": {"k": k}})
    return path


def run_in_process(monkeypatch, capsys, *args):
    """batch.main in this process (so that parts of it can be replaced):
    (status, standard error)."""
    monkeypatch.setattr(batch, "CHUNK", 4)
    status = batch.main(list(args))
    return status, capsys.readouterr().err


class FullDisk(Exception):
    pass


@pytest.mark.parametrize("fault", ["write fails", "pieces lost"])
@pytest.mark.parametrize("ext", ["geojson", "gpkg", "shp"])
def test_a_failed_write_leaves_no_output(tmp_path, monkeypatch, capsys, fault, ext):
    # A full disk, faked: a write that fails with ENOSPC half-way, or one
    # that loses pieces without a word (GDAL's GeoJSON writer reports a
    # full disk nowhere); either way nothing is left behind and status is 2.
    import errno

    src = write_squares(str(tmp_path / "in.gpkg"), 20, driver="GPKG")
    out = tmp_path / "out" / ("pieces." + ext)
    out.parent.mkdir()
    original = batch.PieceWriter.write
    calls = []

    def faulty(self, rows):
        calls.append(len(rows))
        if len(calls) == 3:
            if fault == "write fails":
                raise OSError(errno.ENOSPC, "No space left on device")
            self.count += len(rows)  # taken, but never written
            return
        original(self, rows)

    monkeypatch.setattr(batch.PieceWriter, "write", faulty)
    status, err = run_in_process(monkeypatch, capsys, src, "-o", str(out), "--jobs", "1")
    assert status == 2, err
    assert err.startswith("error: "), err
    assert ("No space left" if fault == "write fails" else "disk full") in err
    assert os.listdir(out.parent) == []


def test_disk_full_on_a_small_tmpfs(tmp_path):
    # The real thing where this process may mount a 64 KB tmpfs (root).
    mount = tmp_path / "small"
    mount.mkdir()
    res = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(mount)], capture_output=True)
    if res.returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        src = write_squares(str(tmp_path / "in.gpkg"), 400, driver="GPKG")
        for ext in ("geojson", "gpkg"):
            res = run_batch(src, "-o", str(mount / ("pieces." + ext)), "--jobs", "2")
            assert res.returncode == 2, res.stderr
            assert "\nerror: cannot write" in "\n" + res.stderr, res.stderr
            assert os.listdir(mount) == [], ext
    finally:
        subprocess.run(["umount", str(mount)])


def test_a_missing_output_folder_is_refused_before_decomposing(tmp_path, monkeypatch, capsys):
    src = write_squares(str(tmp_path / "in.geojson"), 3)
    called = []
    monkeypatch.setattr(batch, "process_one", lambda *a: called.append(a))
    status, err = run_in_process(monkeypatch, capsys, src, "-o", str(tmp_path / "nowhere" / "out.gpkg"))
    assert status == 2
    assert "the folder %s does not exist" % (tmp_path / "nowhere") in err
    assert called == []


def test_filled_holes_are_kept_unless_asked_to_fill_them(tmp_path):
    # A hole far below tau: batch cuts it out of the piece by default.
    hole = [(1, 1), (1, 1.2), (1.2, 1.2), (1.2, 1)]
    src = write_squares(str(tmp_path / "in.geojson"), 2, hole=hole)
    given = [g for g, _p in [(shape(f["geometry"]), 0) for f in fiona.open(src)]]
    for extra, holes in (([], 1), (["--fill-small-holes"], 0)):
        out = str(tmp_path / ("out%d.geojson" % holes))
        res = run_batch(src, "-o", out, *extra)
        assert res.returncode == 0, res.stderr
        rows = read_output(out)[1]
        by_feature = {}
        for props, geom in rows:
            by_feature.setdefault(props["q2d_feat"], []).append(geom)
            assert props["q2d_concav"] >= (0.1 if geom.interiors else 0)
        for k, pieces in by_feature.items():
            assert sum(len(p.interiors) for p in pieces) == holes
            covered = unary_union(pieces)
            target = given[k] if holes else shape({"type": "Polygon", "coordinates": [given[k].exterior.coords]})
            assert covered.symmetric_difference(target).area <= 1e-12
            # Every vertex is an input vertex, bit for bit.
            vertices = set(given[k].exterior.coords) | set(given[k].interiors[0].coords)
            for p in pieces:
                for ring in [p.exterior] + list(p.interiors):
                    assert set(ring.coords) <= vertices


def test_a_sliver_left_by_the_repair_is_dropped_with_a_warning():
    from shapely.geometry import Polygon

    # A square and, through its corner (10, 10), a loop of width 1e-15:
    # make_valid gives the square and a sliver the library refuses.
    loop = Polygon([(0, 0), (10, 0), (10, 10), (11, 10), (11, 10 + 1e-15), (10, 10), (0, 10)])
    pieces, notes = batch.decompose_feature(loop, batch.Settings(make_valid=True))
    assert sum(p.area for _k, _i, _c, p in pieces) == 100
    assert any("sliver of area" in n and "dropped" in n for n in notes), notes


WGS84 = ('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],'
         'UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]]')


@pytest.mark.parametrize("case,expect", [
    ("shapefile without dbf", "has no .dbf"),
    ("z", "have Z coordinates: they are dropped"),
    ("geographic", "is geographic"),
    ("antimeridian", "crossing the antimeridian"),
])
def test_what_the_user_must_know_of_the_input_is_warned(tmp_path, case, expect):
    if case == "shapefile without dbf":
        src = write_squares(str(tmp_path / "in.shp"), 2, driver="ESRI Shapefile")
        os.remove(str(tmp_path / "in.dbf"))
    elif case == "z":
        src = write_squares(str(tmp_path / "in.gpkg"), 2, driver="GPKG", z=True)
    elif case == "geographic":
        src = write_squares(str(tmp_path / "in.gpkg"), 2, driver="GPKG", crs=WGS84)
    else:
        src = str(tmp_path / "in.gpkg")
        with fiona.open(src, "w", driver="GPKG", crs_wkt=WGS84,
                        schema={"geometry": "Polygon", "properties": {}}) as dst:
            ring = [(179, 0), (-179, 0), (-179, 1), (179, 1), (179, 0)]
            dst.write({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [ring]}, "properties": {}})
    res = run_batch(src, "-o", str(tmp_path / "out.gpkg"))
    assert res.returncode == 0, res.stderr
    warned = [line for line in res.stderr.splitlines() if line.startswith("warning: ")]
    assert any(expect in line for line in warned), res.stderr
    # A projected file of plain 2D polygons gets none of them.
    if case == "geographic":
        plain = write_squares(str(tmp_path / "plain.gpkg"), 2, driver="GPKG")
        res = run_batch(plain, "-o", str(tmp_path / "plain-out.gpkg"))
        assert "warning: " not in res.stderr, res.stderr


def test_dask_without_a_worker_fails_with_a_message(tmp_path):
    distributed = pytest.importorskip("distributed")
    src = write_squares(str(tmp_path / "in.geojson"), 2)
    with distributed.LocalCluster(n_workers=0, processes=False, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        with pytest.raises(batch.UsageError, match="no Dask worker joined"):
            batch.decompose_dask(src, str(tmp_path / "out.geojson"), client=client, wait=1)
    assert not os.path.exists(str(tmp_path / "out.geojson"))


def test_decompose_frame_gives_what_batch_writes(tmp_path):
    geopandas = pytest.importorskip("geopandas")
    import quor2d

    frame = geopandas.read_file(FIXTURE)
    with pytest.warns(quor2d.Quor2dWarning, match="row 4 skipped: empty geometry"):
        pieces = quor2d.decompose_frame(frame, make_valid=True)
    assert isinstance(pieces, geopandas.GeoDataFrame)
    assert pieces.crs == frame.crs
    assert [i for i, _r in pieces.attrs["q2d_skipped"]] == [4, 6]
    out = str(tmp_path / "batch.geojson")
    assert run_batch(FIXTURE, "-o", out, "--make-valid").returncode == 1
    written = read_output(out)[1]
    assert len(written) == len(pieces)
    for (props, geom), (_i, row) in zip(written, pieces.iterrows()):
        assert geom.equals_exact(row.geometry, 0)
        def missing(v):
            return v is None or v != v

        for key, value in props.items():
            assert row[key] == value or missing(value) and missing(row[key]), key
    with pytest.raises(TypeError):
        quor2d.decompose_frame([1, 2])


def test_dask_workers_without_quor2d_fail_with_a_message(tmp_path):
    distributed = pytest.importorskip("distributed")
    # A worker started without the PYTHONPATH that finds quor2d here.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    if subprocess.run([sys.executable, "-c", "import quor2d"], env=env, cwd="/", capture_output=True).returncode == 0:
        pytest.skip("quor2d is importable without PYTHONPATH")
    src = write_squares(str(tmp_path / "in.gpkg"), 2, driver="GPKG")
    with distributed.LocalCluster(n_workers=0, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", cluster.scheduler_address,
                                   "--nworkers", "1", "--nthreads", "1", "--no-dashboard"],
                                  env=env, cwd="/", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            with pytest.raises(batch.UsageError, match="workers cannot import quor2d"):
                batch.decompose_dask(src, str(tmp_path / "out.gpkg"), client=client, wait=30)
        finally:
            worker.terminate()
            worker.wait(timeout=30)
    assert not os.path.exists(str(tmp_path / "out.gpkg"))


def test_the_summary_times_the_whole_run(tmp_path, monkeypatch, capsys):
    # Slow reading counts: the time is the run's, not the writing's.
    src = write_squares(str(tmp_path / "in.gpkg"), 3, driver="GPKG")
    features = batch.Source._features

    def slow(self):
        for item in features(self):
            time.sleep(0.2)
            yield item

    monkeypatch.setattr(batch.Source, "_features", slow)
    status, err = run_in_process(monkeypatch, capsys, src, "-o", str(tmp_path / "out.gpkg"), "--jobs", "1")
    assert status == 0, err
    seconds = float(err.strip().splitlines()[-1].split(", ")[-1].rstrip(" s"))
    assert seconds >= 0.6, err


NOTCHED = [(0, 0), (10, 0), (10, 10), (5, 3), (0, 10), (0, 0)]
L_RING = [(0, 0), (6, 0), (6, 2), (2, 2), (2, 6), (0, 6), (0, 0)]


def long_star_ring(n=32000, seed=20270103):
    """A star of n vertices with random radii between 0.5 and 1 (a fixed
    seed): many seconds to decompose."""
    import random

    rnd = random.Random(seed)
    ring = []
    for i in range(n):
        r, a = 0.5 + 0.5 * rnd.random(), 2 * math.pi * i / n
        ring.append((r * math.cos(a), r * math.sin(a)))
    return ring + ring[:1]


def write_features(path, rings):
    with fiona.open(path, "w", driver="GeoJSON", schema={"geometry": "Polygon", "properties": {"k": "int"}}) as dst:
        for k, ring in enumerate(rings):
            dst.write({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [ring]},
                       "properties": {"k": k}})


def test_a_feature_over_the_time_limit_is_skipped_and_the_rest_written(tmp_path):
    src = str(tmp_path / "slow.geojson")
    write_features(src, [NOTCHED, long_star_ring(), L_RING])
    out = str(tmp_path / "pieces.geojson")
    t0 = time.monotonic()
    res = run_batch(src, "-o", out, "--feature-timeout", "0.5", "--jobs", "2")
    took = time.monotonic() - t0
    assert res.returncode == 1, res.stderr
    assert "skipped feature 1: took longer than the feature time limit of 0.5 s\n" in res.stderr
    assert "3 features, 2 polygons" in res.stderr and "1 skipped" in res.stderr
    rows = read_output(out)[1]
    assert {p["k"] for p, _g in rows} == {0, 2}
    assert took < 60, took
    # A limit the features stay within skips none of them.
    res = run_batch(src, "-o", out, "--feature-timeout", "600", "--where", "k != 1")
    assert res.returncode == 0, res.stderr


@pytest.mark.skipif(not hasattr(__import__("signal"), "SIGINT") or os.name != "posix",
                    reason="needs POSIX signals")
def test_ctrl_c_ends_the_workers_at_once_and_leaves_no_output(tmp_path):
    """Ctrl-C while two workers decompose a feature that takes many seconds:
    the run ends within a few seconds with status 130 and one line, and
    neither the output nor its hidden partial folder is left."""
    import signal

    src = str(tmp_path / "slow.geojson")
    write_features(src, [long_star_ring(), long_star_ring(seed=7), L_RING])
    out = str(tmp_path / "pieces.geojson")
    proc = subprocess.Popen([sys.executable, SCRIPT, src, "-o", out, "--jobs", "2"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        # The run has started once the partial folder beside the output
        # exists; a moment later the workers are inside the long calls.
        deadline = time.monotonic() + 60
        while not any(n.startswith(".q2d-partial-") for n in os.listdir(str(tmp_path))):
            assert proc.poll() is None, proc.communicate()
            assert time.monotonic() < deadline
            time.sleep(0.02)
        time.sleep(0.5)
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        _out, err = proc.communicate(timeout=60)
        took = time.monotonic() - sent
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 130, err
    assert [line for line in err.splitlines() if not line.startswith("warning: ")] == \
        ["error: interrupted; no output is written"], err
    assert took < 5, took
    assert sorted(os.listdir(str(tmp_path))) == ["slow.geojson"]


def test_an_internal_error_skips_its_feature_and_the_rest_is_written(tmp_path, monkeypatch, capsys):
    """The compiled module's test hook fails an internal assertion inside
    the decomposition of the feature with the L-shaped ring (6 vertices);
    the batch reports that feature with the assertion's text and writes the
    others, on a pool of two threads."""
    import quor2d

    real = quor2d._quor2d.decompose

    def failing_for_the_l_shape(outer, holes, *args, **kwargs):
        if len(outer) == 6:
            kwargs["_fail_at_check"] = 1
        return real(outer, holes, *args, **kwargs)

    monkeypatch.setattr(quor2d._quor2d, "decompose", failing_for_the_l_shape)
    src = str(tmp_path / "three.geojson")
    write_features(src, [NOTCHED, L_RING, NOTCHED])
    out = str(tmp_path / "pieces.geojson")
    assert batch.main([src, "-o", out, "--jobs", "2"]) == 1
    err = capsys.readouterr().err
    assert ('skipped feature 1: internal error of quor2d: Assertion failed: "!forcedByTest" in src/run_limit, '
            'line ') in err, err
    assert {p["k"] for p, _g in read_output(out)[1]} == {0, 2}
