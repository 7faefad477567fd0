// The platformer example's data: a tileset drawn here, the level as a tilemap (a parallax hill
// layer behind the level layer) and as a collision tilemap, the player's run and jump animations,
// and the sheet its menu font is grabbed from.
#include "art.h"
#include "examples.h"
#include "files.h"
#include "imageio.h"
#include "strokes.h"

#include "ovx/animation.h"
#include "ovx/collision_tilemap.h"
#include "ovx/tilemap.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Tile images, the collision grid and the slope tables all use this size. Slope heights are stored
// as int8_t, so it cannot grow beyond 128.
constexpr int TILE = 32;

// Tile indices of the tileset; the level layer and the example's code agree on them.
enum : int {
    // The order must match the order in which write_tileset adds its images, since a tile's index
    // is its position there and nothing checks that the two agree.
    TILE_EMPTY,
    TILE_GRASS,
    TILE_DIRT,
    TILE_PLANK,
    TILE_SLOPE_UP,   // the ground rises to the right
    TILE_SLOPE_DOWN, // the ground falls to the right
    TILE_COIN,       // animated through the four coin frames
    // The explicit value reserves indices 6 to 9 for the coin frames, so that TILE_HILL comes out
    // as 10, where its image is added.
    TILE_COIN_LAST = TILE_COIN + 3,
    TILE_HILL,
    TILE_HILL_TOP,
};

// The level, row by row: '#' ground, '=' a plank that can be jumped through from below, '/' and
// '\' slopes, 'o' a coin, 'P' where the player starts.
constexpr const char *LEVEL[] = {
    "#......................................................................#",
    "#......................................................................#",
    "#......................................................................#",
    "#......................................................................#",
    "#......................................................................#",
    "#......................................................................#",
    "#......................................................................#",
    "#......................................................................#",
    "#...................................................oo.................#",
    "#..................................oo..............====................#",
    "#...............o.o...............====.................................#",
    "#......o.o.....=====.....oo..................o.o...........oo..........#",
    "#.....=====.............====................=====.........====...o.....#",
    "#..................................o............................###....#",
    "#...............o.............../######\\........................###....#",
    "#.P........./########\\......../##########\\......................###....#",
    "########################################################################",
    "########################################################################",
    "########################################################################",
    "########################################################################",
};
constexpr int LEVEL_H = sizeof LEVEL / sizeof LEVEL[0];
// The first row sets the width for the whole level, so the rows must be equally long. A backslash
// is written twice in the source, which makes rows with a falling slope look one character too
// long.
const int LEVEL_W = int(strlen(LEVEL[0]));

// What the example reads from a collision tile's first data value.
constexpr int DATA_START = 1, DATA_COIN = 2;

const Rgba DIRT = rgb8(120, 78, 46), DIRT_DARK = rgb8(92, 58, 36), GRASS = rgb8(86, 170, 64),
           GRASS_LIGHT = rgb8(140, 210, 90);

// Slopes count as ground so that the block under one is drawn as plain earth. Above the top row
// there is nothing, which gives a block in row 0 grass.
bool is_ground(int row, int col)
{
    if (row < 0)
        return false;
    char c = LEVEL[row][col];
    return c == '#' || c == '/' || c == '\\';
}

// Speckled earth below the surface line y = top(x) (in tile pixels), grass along it.
Image ground_tile(const std::function<float(float)> &top, uint32_t seed)
{
    Image img = image_create(TILE, TILE);
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            // Depth is measured straight down from the surface to the pixel's centre, and is
            // negative in the air. On the rising slope the bottom left pixel has 31.5 - 31.5 = 0,
            // right on the line.
            float depth = y + 0.5f - top(x + 0.5f);
            if (depth < -0.5f)
                continue;
            float speck = noise2(seed, x / 3.0f, y / 3.0f);
            Rgba c = speck > 0.68f ? DIRT_DARK : DIRT;
            // Grass replaces the earth colour down to a depth of 7 pixels, with the top 2.5 of
            // them lighter.
            if (depth < 7)
                c = depth < 2.5f ? GRASS_LIGHT : GRASS;
            // Coverage goes from 0 to 1 between depths -0.5 and 0.5, which smooths the slopes'
            // edges. A pixel centred on the line is half covered.
            image_blend(img, x, y, c, clamp01(depth + 0.5f));
        }
    return img;
}

Image plank_tile()
{
    Canvas c = canvas_create(TILE, TILE, 1);
    c.fill([](float x, float y) { return sdf_box(x, y, 16, 5, 16, 5, 1.5f); }, rgb8(168, 112, 60));
    c.fill([](float x, float y) { return sdf_box(x, y, 16, 8.5f, 16, 1.5f); }, rgb8(118, 74, 40));
    for (float bx : {5.0f, 27.0f})
        c.fill([bx](float x, float y) { return sdf_circle(x, y, bx, 4.5f, 1.4f); }, rgb8(70, 60, 52));
    return c.img;
}

// A gold coin turned by frame 0 to 3 (face on, then ever more edge on).
Image coin_tile(int frame)
{
    // The widths narrow and widen again, so the frames played in a loop look like a steady turn;
    // the last one repeats the second's width on the way back.
    const float widths[] = {9, 6, 1.5f, 6};
    const float w = widths[frame];
    Canvas c = canvas_create(TILE, TILE, 1);
    c.fill([w](float x, float y) { return sdf_ellipse(x, y, 16, 16, w + 1.2f, 10.2f); }, rgb8(150, 96, 20));
    c.fill([w](float x, float y) { return sdf_ellipse(x, y, 16, 16, w, 9); },
           [w](float x, float y) {
               // The shade darkens from left to right across the coin's current width and a little
               // towards the bottom. Face on, at mid height, it starts near 0.27 and reaches its
               // limit before the right edge.
               return mix(rgb8(255, 236, 120), rgb8(232, 168, 40),
                          clamp01((x - 16 + w) / (2 * w + 1) + y / 60));
           });
    return c.img;
}

Image hill_tile(bool top)
{
    Image img = image_create(TILE, TILE);
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            // The top tile is a round cap whose edge meets the tile's sides halfway down.
            float edge = top ? 16 - std::sqrt(std::max(0.0f, 256 - (x + 0.5f - 16) * (x + 0.5f - 16))) : -1;
            // The body tile's edge of -1 lets all rows through. The cap begins at row 0 in its
            // middle columns and at row 12 in the outermost ones, leaving the corners transparent.
            if (y + 0.5f < edge)
                continue;
            image_set(img, x, y, mix(rgb8(62, 110, 120), rgb8(52, 92, 106), y / float(TILE)));
        }
    return img;
}

// The player, 24 x 32: round head, red scarf, legs in one of three run poses (3 is in the air).
Image player_frame(int pose)
{
    // Later shapes cover earlier ones, so the order matters: the body hides the tops of the legs,
    // and the scarf lies over both head and body.
    Canvas c = canvas_create(24, 32, 1);
    // The feet move by opposite amounts. Pose 1 spreads them to x = 6 and 18, while pose 2 crosses
    // them to 14 and 10. In the air both are lifted, one more than the other.
    const float stride[] = {0, 4, -4, 3};
    const float s = stride[pose];
    auto legs = [s, pose](float x, float y) {
        float lift = pose == 3 ? 3 : 0;
        return std::min(sdf_segment(x, y, 10, 22, 10 - s, 30 - lift, 2.3f),
                        sdf_segment(x, y, 14, 22, 14 + s, 30 - lift * 0.3f, 2.3f));
    };
    c.fill(legs, rgb8(44, 52, 92));
    c.fill([](float x, float y) { return sdf_box(x, y, 12, 17, 5.5f, 6.5f, 2.5f); }, rgb8(70, 120, 200));
    c.fill([](float x, float y) { return sdf_circle(x, y, 12, 8, 6.5f); }, rgb8(250, 214, 170));
    c.fill([](float x, float y) { return sdf_box(x, y, 12, 12.5f, 6.5f, 1.8f, 1); }, rgb8(220, 36, 36));
    c.fill([](float x, float y) { return sdf_segment(x, y, 6, 12.5f, 2, 16, 1.4f); }, rgb8(220, 36, 36));
    c.fill([](float x, float y) { return sdf_circle(x, y, 15, 7, 1.1f); }, rgb8(30, 30, 40));
    return c.img;
}

// One frame of one bitmap per image, each shown for `ticks`; null when memory runs out.
OVX_ANIMATION *animation_of(const std::vector<Image> &images, int ticks)
{
    OVX_ANIMATION *ap = ovx_create_animation();
    for (size_t i = 0; ap && i < images.size(); i++) {
        ALLEGRO_BITMAP *bp = image_to_bitmap(images[i]);
        // A bitmap that could not be added is still owned here and needs its own destroy call.
        // Once added it belongs to the animation, so the failure path below destroys just that.
        if (!ovx_animation_add_bitmap(ap, bp)) {
            al_destroy_bitmap(bp);
            ovx_destroy_animation(ap);
            return nullptr;
        }
        // One bitmap and one frame are added per pass, so i is also the index of the bitmap this
        // frame shows.
        if (!ovx_animation_add_frame(ap, int(i), 0, 0, 0, -1, -1, 0, ticks, 0)) {
            ovx_destroy_animation(ap);
            return nullptr;
        }
    }
    return ap;
}

bool write_tileset(const std::string &path)
{
    // These follow the enum's order. The functions give the surface height across the tile: TILE -
    // x starts at the bottom left and reaches the top right. The differing seeds vary the specks.
    std::vector<Image> tiles = {
        image_create(TILE, TILE),
        ground_tile([](float) { return 0.0f; }, 11),
        ground_tile([](float) { return -8.0f; }, 12), // earth only: the grass band lies above it
        plank_tile(),
        ground_tile([](float x) { return TILE - x; }, 13),
        ground_tile([](float x) { return x; }, 14),
    };
    for (int f = 0; f < 4; f++)
        tiles.push_back(coin_tile(f));
    tiles.push_back(hill_tile(false));
    tiles.push_back(hill_tile(true));

    OVX_TILESET *set = ovx_create_tileset(TILE, TILE);
    bool ok = set != nullptr;
    for (const Image &img : tiles) {
        // After one failure ok stays false and no further animations are made. An animation the
        // tileset did not accept is destroyed here; accepted ones are left to the tileset.
        OVX_ANIMATION *ap = ok ? animation_of({img}, 1) : nullptr;
        if (!ap || !ovx_add_tile(set, ap)) {
            ovx_destroy_animation(ap);
            ok = false;
        }
    }
    if (ok) {
        // The frame list goes on the first coin tile, the one level_tile places. It lists tiles 6,
        // 7, 8 and 9, beginning with the coin itself.
        OVX_TILE *coin = set->tile[TILE_COIN];
        coin->flags = OVX_TILE_FLAG_ANIMATED;
        for (int f = TILE_COIN; f <= TILE_COIN_LAST; f++)
            coin->frame[coin->frames++] = int16_t(f);
    }
    ok = ok && ovx_save_tileset(set, path.c_str());
    ovx_destroy_tileset(set);
    return ok;
}

// The start marker falls to the default and draws nothing; it is kept in the collision map alone.
// In row 16 the block below the slope at column 12 becomes dirt, while the one at column 1, under
// open air, gets grass.
int level_tile(int row, int col)
{
    switch (LEVEL[row][col]) {
    case '#':
        return is_ground(row - 1, col) ? TILE_DIRT : TILE_GRASS;
    case '=':
        return TILE_PLANK;
    case '/':
        return TILE_SLOPE_UP;
    case '\\':
        return TILE_SLOPE_DOWN;
    case 'o':
        return TILE_COIN;
    default:
        return TILE_EMPTY;
    }
}

bool write_tilemap(const std::string &path)
{
    OVX_TILEMAP *map = ovx_create_tilemap(LEVEL_W, LEVEL_H, 2);
    if (!map)
        return false;
    // Layer 0: rolling hills that scroll at half the camera's speed, their crests a slow wave.
    OVX_TILEMAP_LAYER *hills = map->layer[0];
    hills->speed_x = hills->speed_y = 0.5f;
    hills->y = 64;
    for (int col = 0; col < LEVEL_W; col++) {
        // The two waves add up to at most 4 rows either way, so the crest stays between rows 8 and
        // 16, inside the 20 rows of the level. Column 0 gives 12 + 1 = 13.
        int crest = 12 + int(std::lround(2.5f * std::sin(col * 0.31f) + 1.5f * std::sin(col * 0.83f + 1)));
        for (int row = crest; row < LEVEL_H; row++)
            hills->data[row][col] = int16_t(row == crest ? TILE_HILL_TOP : TILE_HILL);
    }
    // The level layer comes from the same characters that write_collision reads, so what is seen
    // and what is solid stay in step.
    for (int row = 0; row < LEVEL_H; row++)
        for (int col = 0; col < LEVEL_W; col++)
            map->layer[1]->data[row][col] = int16_t(level_tile(row, col));
    bool ok = ovx_save_tilemap(map, path.c_str());
    ovx_destroy_tilemap(map);
    return ok;
}

bool write_collision(const std::string &path)
{
    OVX_COLLISION_TILEMAP *map = ovx_create_collision_tilemap(LEVEL_W, LEVEL_H, TILE, TILE);
    if (!map)
        return false;
    // The flags name the two optional arrays filled below: data for coins and the start, slopes
    // for the two slope characters.
    map->flags = OVX_COLLISION_TILEMAP_FLAG_DATA | OVX_COLLISION_TILEMAP_FLAG_SLOPES;
    constexpr int SOLID = OVX_COLLISION_FLAG_TOP | OVX_COLLISION_FLAG_BOTTOM | OVX_COLLISION_FLAG_LEFT |
                          OVX_COLLISION_FLAG_RIGHT;
    bool ok = true;
    for (int row = 0; row < LEVEL_H; row++)
        for (int col = 0; col < LEVEL_W; col++) {
            OVX_COLLISION_TILE &t = map->tile[row][col];
            const char c = LEVEL[row][col];
            if (c == '#') {
                t.flags = SOLID;
            } else if (c == '=') {
                t.flags = OVX_COLLISION_FLAG_TOP;
            } else if (c == '/' || c == '\\') {
                t.flags = OVX_COLLISION_FLAG_TOP | OVX_COLLISION_FLAG_SLOPE;
                // The array is not freed in this function; it stays attached to the tile when the
                // map is destroyed. A failed allocation clears ok, and the map is then not saved.
                t.slope = static_cast<int8_t *>(malloc(TILE));
                ok = ok && t.slope;
                // There is one height per pixel column, counted down from the tile's top: a rising
                // slope runs from 31 to 0 and a falling one from 0 to 31. This follows the surface
                // that ground_tile draws, so both must change together.
                for (int x = 0; t.slope && x < TILE; x++)
                    t.slope[x] = int8_t(c == '/' ? TILE - 1 - x : x);
            } else if (c == 'o' || c == 'P') {
                // Coins and the start get data but no collision flags, so they block nothing.
                // calloc leaves the second value at 0.
                t.data = static_cast<int32_t *>(calloc(2, sizeof(int32_t)));
                ok = ok && t.data;
                if (t.data)
                    t.data[0] = c == 'o' ? DATA_COIN : DATA_START;
            }
        }
    // Saving is skipped after a failed allocation, yet the map is destroyed in both cases.
    ok = ok && ovx_save_collision_tilemap(map, path.c_str());
    ovx_destroy_collision_tilemap(map);
    return ok;
}

bool write_animation(const std::string &path, const std::vector<Image> &frames, int ticks)
{
    OVX_ANIMATION *ap = animation_of(frames, ticks);
    bool ok = ap && ovx_save_animation(ap, path.c_str());
    ovx_destroy_animation(ap);
    return ok;
}

// The result is passed through so that calls can be chained with &&: the first failure prints its
// path and stops the chain.
bool report(bool ok, const std::string &path)
{
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

bool example_write_platformer(const std::string &dir)
{
    // The result is ignored, so it does not matter whether the file exists.
    remove((dir + "/ovx.dat").c_str());
    if (!files_make_dir(dir))
        return false;
    return art_with_scratch_dir(dir, [&dir] {
        const std::string tileset = dir + "/tiles.tileset", tilemap = dir + "/level.tilemap",
                          collision = dir + "/level.ctilemap", run = dir + "/player_run.ani",
                          jump = dir + "/player_jump.ani";
        // The run goes through the standing pose between the two strides, 0, 1, 0, 2, at 6 ticks
        // each, so a cycle takes 24. The marker comes last and is written only after all the other
        // files have succeeded.
        return report(write_tileset(tileset), tileset) && report(write_tilemap(tilemap), tilemap) &&
               report(write_collision(collision), collision) &&
               report(write_animation(
                          run, {player_frame(0), player_frame(1), player_frame(0), player_frame(2)}, 6),
                      run) &&
               report(write_animation(jump, {player_frame(3)}, 1), jump) &&
               art_save(stroke_sheet(4, 3.0f), dir, "font") && files_write_marker(dir, "Platformer data");
    });
}
