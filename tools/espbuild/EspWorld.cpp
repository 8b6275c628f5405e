/*
 * Builds collision worlds out of convex brushes, from code or from text, and lays them out as the
 * arrays of a file image. EspBuildFromText runs the whole path: EspParseWorld turns each statement
 * into a call of an EspAdd function, EspBuildFile sorts the sides into a cell grid per cluster and
 * the clusters into a block grid, and EspWriteImage makes the bytes. A new brush joins the last
 * cluster counted in ClusterCount, so clusters are filled one after another. Face normals point
 * out of the brush, and a point is inside when its distance to every plane is at most 0.
 */
#include "tools/espbuild/EspWorld.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Widens sides, cells and blocks when they are matched, so that something lying on a border is
// listed on both sides of it.
const float kCellMargin = 0.05f;
// Cells per cluster grid and blocks per world, far beyond any level.
const int64_t kMaxCells = 1 << 24;

inline float Axis(const Y3DVector3& v, int k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

bool Finite(const Y3DVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An exactly axial normal stays exactly axial.
Y3DVector3 SnapNormal(Y3DVector3 n)
{
    // Normalizing can leave a length a hair off 1, such as (0, 0.99999994, 0). With exactly 1 the
    // plane distance is the plain coordinate. Normals with two non-zero parts stay as they are.
    if (n.x == 0 && n.y == 0)
        n.z = n.z < 0 ? -1.0f : 1.0f;
    else if (n.x == 0 && n.z == 0)
        n.y = n.y < 0 ? -1.0f : 1.0f;
    else if (n.y == 0 && n.z == 0)
        n.x = n.x < 0 ? -1.0f : 1.0f;
    return n;
}

EspFace MakeFace(int name, const Y3DVector3& normal, float dist, std::vector<Y3DVector3> corners)
{
    EspFace face;
    face.Name = name;
    face.Normal = normal;
    face.Dist = dist;
    // Has to be read before the next statement moves the corners away.
    face.HasSide = !corners.empty();
    face.Corners = std::move(corners);
    face.Flags = 0;
    return face;
}

// The image of the unit cube under p = origin + i u + j v + k w; faces in EspFaceName order.
bool AddHexahedron(EspWorld* world, const Y3DVector3& origin, const Y3DVector3& u,
                   const Y3DVector3& v, const Y3DVector3& w)
{
    // The triple product is the signed volume, and either sign is accepted because the normals are
    // turned outward below. The test is written as a negated comparison so that a NaN is refused
    // too.
    const float volume = VecDot(u, VecCross(v, w));
    if (!Finite(origin) || !Finite(u) || !Finite(v) || !Finite(w) || !(std::fabs(volume) > 1e-6f))
        return false;
    Y3DVector3 corner[8];
    for (int c = 0; c < 8; c++) {
        // The bits of c choose the edges: 1 adds u, 2 adds v and 4 adds w, so corner 5 is origin +
        // u + w.
        corner[c] = VecAdd(origin, VecAdd(VecScale(u, (float)(c & 1)),
                                          VecAdd(VecScale(v, (float)((c >> 1) & 1)),
                                                 VecScale(w, (float)((c >> 2) & 1)))));
    }
    const Y3DVector3 centre = VecAdd(origin, VecScale(VecAdd(u, VecAdd(v, w)), 0.5f));
    // Each row walks round the rim of one face, never across it, which keeps the polygon's corners
    // in order. Rows come in pairs: the far and near end of u, then of v, then of w. ApplyProps
    // relies on this order for its face names.
    static const int kFaces[6][4] = {{1, 5, 7, 3}, {0, 2, 6, 4}, {2, 3, 7, 6},
                                     {0, 4, 5, 1}, {4, 6, 7, 5}, {0, 1, 3, 2}};
    EspBrush brush;
    brush.Cluster = world->ClusterCount - 1;
    for (int i = 0; i < 6; i++) {
        const int* f = kFaces[i];
        std::vector<Y3DVector3> corners = {corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]]};
        Y3DVector3 n = VecNormalize(
            VecCross(VecSub(corners[1], corners[0]), VecSub(corners[2], corners[0])));
        // Which way the cross product points depends on the handedness of u, v and w, so the
        // centre decides. Only the normal is flipped; the corners keep their order.
        if (VecDot(n, VecSub(centre, corners[0])) > 0)
            n = VecNegate(n);
        n = SnapNormal(n);
        // Taken from the snapped normal, so that the plane still runs through the first corner.
        const float dist = VecDot(n, corners[0]);
        brush.Faces.push_back(MakeFace(i, n, dist, std::move(corners)));
    }
    world->Brushes.push_back(std::move(brush));
    return true;
}

// Carries the reading position and the error target through the parser. Fail returns false, so a
// caller can report and leave in one statement.
struct LineReader {
    std::istringstream in;
    int line = 0;
    std::string* error;

    bool Fail(const std::string& message)
    {
        *error = "line " + std::to_string(line) + ": " + message;
        return false;
    }
};

// The whole token has to be a number: "1.5x" fails because reading stops before the end.
// from_chars also reads "inf" and "nan", which the last test turns away.
bool ParseFloat(const std::string& s, float* out)
{
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, *out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*out);
}

// Takes decimal, or hexadecimal after 0x, so "0x10" gives 16. A bare "0x" is read as decimal,
// stops at the x and fails.
bool ParseInt(const std::string& s, int64_t* out)
{
    const char* p = s.data();
    const char* end = p + s.size();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        p += 2;
        base = 16;
    }
    auto r = std::from_chars(p, end, *out, base);
    return r.ec == std::errc() && r.ptr == end;
}

// The count must match exactly, so a surplus number is an error just like a lacking one.
bool ParseFloats(const std::vector<std::string>& tokens, size_t first, int count, float* out)
{
    if (tokens.size() != first + (size_t)count)
        return false;
    for (int i = 0; i < count; i++) {
        if (!ParseFloat(tokens[first + i], &out[i]))
            return false;
    }
    return true;
}

// Applies the properties of a side statement from left to right to every face that matches. A
// failure part way leaves the earlier properties in place, and the parse as a whole then fails.
bool ApplyProps(EspBrush* brush, const std::vector<std::string>& tokens, LineReader* r)
{
    if (tokens.size() < 3)
        return r->Fail("side needs a face and properties");
    static const char* const kNames[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    std::vector<EspFace*> faces;
    for (EspFace& face : brush->Faces) {
        // Names follow the shape's own edges, not the world's axes: on a turned box +x is the face
        // at the far end of its u edge. Nameless faces, the ground's four borders, are skipped
        // even by "all".
        if (face.Name >= 0 && (tokens[1] == "all" || tokens[1] == kNames[face.Name]))
            faces.push_back(&face);
    }
    if (faces.empty())
        return r->Fail("no face " + tokens[1] + " on this shape");
    for (size_t i = 2; i < tokens.size(); i++) {
        const std::string& p = tokens[i];
        uint32_t set = 0, clear = 0;
        bool hide = false;
        if (p == "two_sided") {
            set = Y3DESP_SIDE_TWOSIDED;
        } else if (p == "shoot_through") {
            set = Y3DESP_SIDE_SHOOTTHROUGH;
        } else if (p == "no_mark") {
            set = Y3DESP_SIDE_NOMARK;
        } else if (p == "pick_through") {
            set = Y3DESP_SIDE_PICKTHROUGH;
        } else if (p == "hidden") {
            hide = true;
        } else if (p == "material" || p == "flags") {
            int64_t value;
            if (i + 1 >= tokens.size() || !ParseInt(tokens[i + 1], &value))
                return r->Fail(p + " needs a number");
            i++;
            if (p == "material") {
                if (value < 0 || value > 6)
                    return r->Fail("material runs from 0 to 6");
                // The old material is cleared first, since or-ing two numbers together would make
                // a third. The stored value is one higher than the written one, which keeps 0 for
                // no material.
                clear = Y3DESP_MATERIAL_MASK;
                set = (uint32_t)(value + 1) << Y3DESP_MATERIAL_SHIFT;
            } else {
                if (value < 0 || value > 0xFFFFFFFFll)
                    return r->Fail("flags are 32 bits");
                // Nothing is cleared here: the bits are added to those already set.
                set = (uint32_t)value;
            }
        } else {
            return r->Fail("unknown side property " + p);
        }
        for (EspFace* f : faces) {
            f->Flags = (f->Flags & ~clear) | set;
            if (hide) {
                // The face loses its polygon but stays in the brush, where its plane goes on
                // bounding the solid.
                f->HasSide = false;
                f->Corners.clear();
            }
        }
    }
    return true;
}

int64_t PaddedCount(double mins, double maxs, int size)
{
    // One unit past the maximum at least, so that nothing on or near the far face leaves the grid.
    const double n = std::floor((maxs - mins + 1.0) / (double)size) + 1;
    // The comparison is made in double, before the cast, because a huge value would not fit the
    // integer. The result one above the limit makes the caller's own check fail. For example, an
    // extent of 128 with size 64 gives floor(129 / 64) + 1 = 3.
    return n <= (double)kMaxCells ? (int64_t)n : kMaxCells + 1;
}

}  // namespace

bool EspAddBox(EspWorld* world, const Y3DVector3& mins, const Y3DVector3& maxs)
{
    // The negated form also refuses NaN coordinates, for which every comparison is false.
    if (!(mins.x < maxs.x && mins.y < maxs.y && mins.z < maxs.z))
        return false;
    return AddHexahedron(world, mins, Y3DVector3(maxs.x - mins.x, 0, 0),
                         Y3DVector3(0, maxs.y - mins.y, 0), Y3DVector3(0, 0, maxs.z - mins.z));
}

bool EspAddOrientedBox(EspWorld* world, const Y3DVector3& center, const Y3DVector3& half,
                       float yaw, float pitch, float roll)
{
    if (!(half.x > 0 && half.y > 0 && half.z > 0))
        return false;
    const Y3DMatrix4 r = Mat4Multiply(Mat4Multiply(Mat4RotationZ(roll * Y3D_DEG_TO_RAD),
                                                   Mat4RotationX(pitch * Y3D_DEG_TO_RAD)),
                                      Mat4RotationY(yaw * Y3D_DEG_TO_RAD));
    // The matrix rows serve as the box's turned axes. Each is scaled to a full edge, twice the
    // half size, and half of their sum is taken off the centre to reach the corner where all three
    // edges start.
    const Y3DVector3 ax(r._11, r._12, r._13), ay(r._21, r._22, r._23), az(r._31, r._32, r._33);
    const Y3DVector3 u = VecScale(ax, 2 * half.x), v = VecScale(ay, 2 * half.y),
                     w = VecScale(az, 2 * half.z);
    const Y3DVector3 origin = VecSub(center, VecScale(VecAdd(u, VecAdd(v, w)), 0.5f));
    return AddHexahedron(world, origin, u, v, w);
}

bool EspAddSlab(EspWorld* world, const Y3DVector3& origin, const Y3DVector3& u,
                const Y3DVector3& v, float thickness)
{
    if (!(thickness > 0))
        return false;
    // With u along x and v along z this normal points up, so the given parallelogram is the
    // underside. Passing the thickness as the second edge makes the offset face +y. Parallel u and
    // v give a volume of 0, which AddHexahedron refuses.
    const Y3DVector3 n = VecNormalize(VecCross(v, u));
    return AddHexahedron(world, origin, u, VecScale(n, thickness), v);
}

// The ground has no plane below, so it is solid all the way down. Its four borders limit it on x
// and z but have no polygon and cannot be hit.
bool EspAddGround(EspWorld* world, float y, float x0, float z0, float x1, float z1)
{
    if (!(x0 < x1 && z0 < z1) || !std::isfinite(y) || !std::isfinite(x0) ||
        !std::isfinite(x1) || !std::isfinite(z0) || !std::isfinite(z1))
        return false;
    EspBrush brush;
    brush.Cluster = world->ClusterCount - 1;
    brush.Faces.push_back(MakeFace(-1, Y3DVector3(1, 0, 0), x1, {}));
    brush.Faces.push_back(MakeFace(-1, Y3DVector3(-1, 0, 0), -x0, {}));
    // EspMakeLevel reaches this face by its index 2, so the order of these calls matters.
    brush.Faces.push_back(MakeFace(ESP_FACE_PY, Y3DVector3(0, 1, 0), y,
                                   {Y3DVector3(x0, y, z0), Y3DVector3(x1, y, z0),
                                    Y3DVector3(x1, y, z1), Y3DVector3(x0, y, z1)}));
    brush.Faces.push_back(MakeFace(-1, Y3DVector3(0, 0, 1), z1, {}));
    brush.Faces.push_back(MakeFace(-1, Y3DVector3(0, 0, -1), -z0, {}));
    world->Brushes.push_back(std::move(brush));
    return true;
}

bool EspParseWorld(const std::string& text, EspWorld* world, std::string* error)
{
    *world = EspWorld();
    LineReader r;
    r.in.str(text);
    r.error = error;
    std::string line;
    // True once the current cluster has a shape.
    bool anyShape = false;
    while (std::getline(r.in, line)) {
        r.line++;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string t; words >> t;)
            tokens.push_back(t);
        if (tokens.empty())
            continue;
        const std::string& op = tokens[0];
        float f[10];
        if (op == "cell" || op == "block") {
            int64_t size;
            // The sizes are used only when the file is built, so these statements may stand
            // anywhere and the last one counts.
            if (tokens.size() != 2 || !ParseInt(tokens[1], &size) || size < 1 || size > 1 << 20)
                return r.Fail(op + " needs a size from 1 to 1048576");
            (op == "cell" ? world->CellSize : world->BlockSize) = (int)size;
        } else if (op == "cluster") {
            if (tokens.size() != 1)
                return r.Fail("cluster takes nothing");
            // A cluster without shapes is reused instead of being left empty, so a leading cluster
            // line or two in a row open nothing extra.
            if (anyShape)
                world->ClusterCount++;
            anyShape = false;
        } else if (op == "box") {
            if (!ParseFloats(tokens, 1, 6, f))
                return r.Fail("box needs six numbers");
            if (!EspAddBox(world, Y3DVector3(f[0], f[1], f[2]), Y3DVector3(f[3], f[4], f[5])))
                return r.Fail("box is empty");
            anyShape = true;
        } else if (op == "obox") {
            if (!ParseFloats(tokens, 1, 9, f))
                return r.Fail("obox needs nine numbers");
            if (!EspAddOrientedBox(world, Y3DVector3(f[0], f[1], f[2]),
                                   Y3DVector3(f[3], f[4], f[5]), f[6], f[7], f[8]))
                return r.Fail("obox is empty");
            anyShape = true;
        } else if (op == "slab") {
            if (!ParseFloats(tokens, 1, 10, f))
                return r.Fail("slab needs ten numbers");
            if (!EspAddSlab(world, Y3DVector3(f[0], f[1], f[2]), Y3DVector3(f[3], f[4], f[5]),
                            Y3DVector3(f[6], f[7], f[8]), f[9]))
                return r.Fail("slab is flat");
            anyShape = true;
        } else if (op == "ground") {
            if (!ParseFloats(tokens, 1, 5, f))
                return r.Fail("ground needs five numbers");
            if (!EspAddGround(world, f[0], f[1], f[2], f[3], f[4]))
                return r.Fail("ground is empty");
            anyShape = true;
        } else if (op == "side") {
            // After a cluster line the last brush belongs to the cluster before, so a side
            // statement must wait for a new shape.
            if (world->Brushes.empty() || !anyShape)
                return r.Fail("side before any shape");
            if (!ApplyProps(&world->Brushes.back(), tokens, &r))
                return false;
        } else {
            return r.Fail("unknown statement " + op);
        }
    }
    if (world->Brushes.empty())
        return r.Fail("no shapes");
    // A closing cluster line has opened a cluster that got no shape; EspBuildFile would refuse it
    // for having no sides.
    if (!anyShape)
        world->ClusterCount--;
    return true;
}

// Fills the arrays in the order planes, then sides and cells cluster by cluster, then blocks.
// Entries refer to each other by index, so each start index is taken from an array's size just
// before its entries are appended. On failure the data is left partly filled.
bool EspBuildFile(const EspWorld& world, EspFileData* data, std::string* error)
{
    *data = EspFileData();
    if (world.CellSize < 1 || world.BlockSize < 1) {
        *error = "cell and block sizes must be at least 1";
        return false;
    }

    // Planes and brushes: every face bounds its brush, with or without a side.
    std::vector<std::vector<int>> planeOf(world.Brushes.size());
    for (size_t b = 0; b < world.Brushes.size(); b++) {
        const EspBrush& brush = world.Brushes[b];
        data->Brushes.push_back(
            {(int32_t)data->BrushPlanes.size(), (int32_t)brush.Faces.size()});
        for (const EspFace& face : brush.Faces) {
            // Planes are numbered brush by brush but sides are written cluster by cluster, so the
            // plane of each face is remembered here.
            planeOf[b].push_back((int)data->Planes.size());
            data->BrushPlanes.push_back((int32_t)data->Planes.size());
            data->Planes.push_back({{face.Normal.x, face.Normal.y, face.Normal.z}, face.Dist});
        }
    }

    Y3DVector3 worldMins(0, 0, 0), worldMaxs(0, 0, 0);
    for (int c = 0; c < world.ClusterCount; c++) {
        const int firstSide = (int)data->Sides.size();
        Y3DVector3 mins(1e30f, 1e30f, 1e30f), maxs(-1e30f, -1e30f, -1e30f);
        std::vector<Y3DVector3> sideMins, sideMaxs;
        std::vector<const EspFace*> faces;
        // Going through all brushes for each cluster keeps its sides in one run, as FirstSide and
        // SideCount need, even if the brushes of several clusters are mixed.
        for (size_t b = 0; b < world.Brushes.size(); b++) {
            const EspBrush& brush = world.Brushes[b];
            if (brush.Cluster != c)
                continue;
            for (size_t f = 0; f < brush.Faces.size(); f++) {
                const EspFace& face = brush.Faces[f];
                if (!face.HasSide || face.Corners.size() < 3)
                    continue;
                Y3DESPFileSide side;
                side.Plane = planeOf[b][f];
                side.FirstVertex = (int32_t)data->Vertices.size();
                side.VertexCount = (int32_t)face.Corners.size();
                side.FirstIndex = (int32_t)data->Indices.size();
                side.IndexCount = (int32_t)face.Corners.size();
                side.Flags = face.Flags;
                side.Brush = (int32_t)b;
                data->Sides.push_back(side);
                Y3DVector3 smin(1e30f, 1e30f, 1e30f), smax(-1e30f, -1e30f, -1e30f);
                for (size_t k = 0; k < face.Corners.size(); k++) {
                    const Y3DVector3& p = face.Corners[k];
                    data->Vertices.push_back({p.x, p.y, p.z});
                    // Indices count from 0 within the side and are relative to its FirstVertex.
                    data->Indices.push_back((uint16_t)k);
                    smin = Y3DVector3(std::fmin(smin.x, p.x), std::fmin(smin.y, p.y),
                                      std::fmin(smin.z, p.z));
                    smax = Y3DVector3(std::fmax(smax.x, p.x), std::fmax(smax.y, p.y),
                                      std::fmax(smax.z, p.z));
                }
                sideMins.push_back(smin);
                sideMaxs.push_back(smax);
                faces.push_back(&face);
                mins = Y3DVector3(std::fmin(mins.x, smin.x), std::fmin(mins.y, smin.y),
                                  std::fmin(mins.z, smin.z));
                maxs = Y3DVector3(std::fmax(maxs.x, smax.x), std::fmax(maxs.y, smax.y),
                                  std::fmax(maxs.z, smax.z));
            }
        }
        if (faces.empty()) {
            *error = "cluster " + std::to_string(c) + " has no sides";
            return false;
        }
        // The first cluster replaces the bounds, since widening the initial zeros would pull the
        // world's origin into them. Later clusters drop y, as the block grid uses only x and z.
        worldMins = c == 0 ? mins
                           : Y3DVector3(std::fmin(worldMins.x, mins.x), 0,
                                        std::fmin(worldMins.z, mins.z));
        worldMaxs = c == 0 ? maxs
                           : Y3DVector3(std::fmax(worldMaxs.x, maxs.x), 0,
                                        std::fmax(worldMaxs.z, maxs.z));

        const int s = world.CellSize;
        int count[3];
        int64_t cells = 1;
        for (int k = 0; k < 3; k++) {
            int64_t n = PaddedCount(Axis(mins, k), Axis(maxs, k), s);
            // Checked after every factor: the product so far and the next count are both capped
            // near kMaxCells, so 64 bits cannot overflow.
            cells *= n;
            if (cells > kMaxCells) {
                *error = "cluster " + std::to_string(c) + " needs too many cells";
                return false;
            }
            count[k] = (int)n;
        }

        // Each side goes to every cell its polygon's box touches and its plane passes through.
        std::vector<std::vector<int32_t>> refs((size_t)cells);
        const float half = 0.5f * (float)s + kCellMargin;
        for (size_t i = 0; i < faces.size(); i++) {
            const EspFace& face = *faces[i];
            int lo[3], hi[3];
            for (int k = 0; k < 3; k++) {
                const float o = Axis(mins, k);
                // With cells of 64, a side ending at 64 reaches floor(64.05 / 64) = cell 1, and
                // one starting there goes back to cell 0. The lowest sides come out at -1 and are
                // clamped.
                lo[k] = (int)std::floor((Axis(sideMins[i], k) - kCellMargin - o) / (float)s);
                hi[k] = (int)std::floor((Axis(sideMaxs[i], k) + kCellMargin - o) / (float)s);
                lo[k] = lo[k] < 0 ? 0 : lo[k];
                hi[k] = hi[k] >= count[k] ? count[k] - 1 : hi[k];
            }
            // This is how far the widened cell extends from its centre along the normal. For a
            // cell of 64 it is 32.05 with an axial normal and about 45.3 with one at 45 degrees
            // between two axes. A plane farther from the centre than this misses the cell.
            const float reach = half * (std::fabs(face.Normal.x) + std::fabs(face.Normal.y) +
                                        std::fabs(face.Normal.z));
            for (int cy = lo[1]; cy <= hi[1]; cy++) {
                for (int cz = lo[2]; cz <= hi[2]; cz++) {
                    for (int cx = lo[0]; cx <= hi[0]; cx++) {
                        const Y3DVector3 centre(mins.x + ((float)cx + 0.5f) * (float)s,
                                                mins.y + ((float)cy + 0.5f) * (float)s,
                                                mins.z + ((float)cz + 0.5f) * (float)s);
                        if (std::fabs(VecDot(face.Normal, centre) - face.Dist) > reach)
                            continue;
                        // Cells run along x first, then z, then y: with counts of 3, 2 and 4 on x,
                        // y and z, cell (1, 1, 2) is 1 + 2 * 3 + 1 * 12 = 19. The number stored is
                        // the side's place within the cluster, counted from FirstSide.
                        refs[(size_t)cx + (size_t)cz * count[0] +
                             (size_t)cy * count[0] * count[2]]
                            .push_back((int32_t)i);
                    }
                }
            }
        }

        Y3DESPFileCluster cluster;
        // Gives a fixed value to whatever the assignments below leave out, padding included.
        memset(&cluster, 0, sizeof(cluster));
        for (int k = 0; k < 3; k++) {
            cluster.Mins[k] = Axis(mins, k);
            cluster.Maxs[k] = Axis(maxs, k);
            cluster.GridOrigin[k] = Axis(mins, k);
            // The far corner of the grid, not its size. It lies beyond Maxs because of the padding
            // in PaddedCount.
            cluster.GridVector[k] = Axis(mins, k) + (float)count[k] * (float)s;
            cluster.CellSize[k] = s;
            cluster.CellCount[k] = count[k];
        }
        cluster.FirstSide = firstSide;
        cluster.SideCount = (int32_t)faces.size();
        cluster.FirstLeaf = (int32_t)data->Leaves.size();
        cluster.LeafCount = (int32_t)cells;
        // Empty cells get a leaf as well, so a cell's number added to FirstLeaf finds its leaf
        // directly.
        for (const auto& list : refs) {
            data->Leaves.push_back({(int32_t)data->SideRefs.size(), (int32_t)list.size()});
            data->SideRefs.insert(data->SideRefs.end(), list.begin(), list.end());
        }
        data->Clusters.push_back(cluster);
    }

    // The block grid over the clusters' boxes on x and z.
    Y3DESPFileWorldInfo info;
    memset(&info, 0, sizeof(info));
    info.RectMins[0] = worldMins.x;
    info.RectMins[1] = worldMins.z;
    info.RectMaxs[0] = worldMaxs.x;
    info.RectMaxs[1] = worldMaxs.z;
    int64_t blocks = 1;
    for (int k = 0; k < 2; k++) {
        // Index 0 is x and index 1 is z, in the block fields as in the rectangle.
        info.BlockOrigin[k] = info.RectMins[k];
        info.BlockSize[k] = world.BlockSize;
        int64_t n = PaddedCount(info.RectMins[k], info.RectMaxs[k], world.BlockSize);
        blocks *= n;
        if (blocks > kMaxCells) {
            *error = "the block grid needs too many blocks";
            return false;
        }
        info.BlockCount[k] = (int32_t)n;
        info.BlockVector[k] = info.BlockOrigin[k] + (float)n * (float)world.BlockSize;
    }
    data->WorldInfo.push_back(info);
    const float bs = (float)world.BlockSize;
    for (int bz = 0; bz < info.BlockCount[1]; bz++) {
        for (int bx = 0; bx < info.BlockCount[0]; bx++) {
            // The block is widened by the margin on all four sides: with size 512 and origin 0 the
            // first one covers -0.05 to 512.05.
            const float x0 = info.BlockOrigin[0] + (float)bx * bs - kCellMargin;
            const float z0 = info.BlockOrigin[1] + (float)bz * bs - kCellMargin;
            const float x1 = x0 + bs + 2 * kCellMargin, z1 = z0 + bs + 2 * kCellMargin;
            Y3DESPFileBlock block = {(int32_t)data->ClusterRefs.size(), 0};
            for (size_t c = 0; c < data->Clusters.size(); c++) {
                const Y3DESPFileCluster& cl = data->Clusters[c];
                // Touching counts as overlapping, and a cluster is listed in every block its box
                // reaches. A block that meets none keeps a count of 0.
                if (cl.Mins[0] <= x1 && cl.Maxs[0] >= x0 && cl.Mins[2] <= z1 && cl.Maxs[2] >= z0) {
                    data->ClusterRefs.push_back((int32_t)c);
                    block.ClusterRefCount++;
                }
            }
            // Pushed for empty blocks too, so the block at bx, bz is number bx + bz *
            // BlockCount[0].
            data->Blocks.push_back(block);
        }
    }
    return true;
}

// The image is assigned only after both steps succeed, so on failure the caller's old bytes are
// untouched and error holds the reason.
bool EspBuildFromText(const std::string& text, std::vector<uint8_t>* image, std::string* error)
{
    EspWorld world;
    EspFileData data;
    if (!EspParseWorld(text, &world, error) || !EspBuildFile(world, &data, error))
        return false;
    *image = EspWriteImage(data);
    return true;
}
