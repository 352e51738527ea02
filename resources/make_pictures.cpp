// make-pictures: draws the About box's two pictures and the application icon
// and writes them as Windows bitmap and icon files.
//
//   make-pictures OUTPUT_FOLDER
//
// writes about_back.bmp (300 x 200, 8 bits per pixel, 256 colours),
// about_small.bmp (32 x 32, 4 bits per pixel, 16 colours) and mired.ico
// (32 x 32, 16 colours, with AND mask) into OUTPUT_FOLDER.
//
// The drawing uses only integer arithmetic, +, -, *, / and sqrt on doubles,
// all of which IEEE 754 rounds exactly, so every machine writes the same bytes
// and the committed files can be checked against a fresh run.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct TRgb {
    int R;
    int G;
    int B;
};

using TPalette = std::vector<TRgb>;

// ---------------------------------------------------------------------------
// File writing

void PutU16(std::vector<std::uint8_t>& Out, unsigned Value) {
    Out.push_back(static_cast<std::uint8_t>(Value & 0xFFu));
    Out.push_back(static_cast<std::uint8_t>((Value >> 8) & 0xFFu));
}

void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
    for (int Shift = 0; Shift < 32; Shift += 8)
        Out.push_back(static_cast<std::uint8_t>((Value >> Shift) & 0xFFu));
}

// BITMAPINFOHEADER; Height is the stored height, which for an icon counts the
// AND mask too.
void PutInfoHeader(std::vector<std::uint8_t>& Out, int Width, int Height, int Bits,
                   std::uint32_t ImageSize, std::uint32_t Colours) {
    PutU32(Out, 40);
    PutU32(Out, static_cast<std::uint32_t>(Width));
    PutU32(Out, static_cast<std::uint32_t>(Height));
    PutU16(Out, 1); // planes
    PutU16(Out, static_cast<unsigned>(Bits));
    PutU32(Out, 0); // BI_RGB: uncompressed
    PutU32(Out, ImageSize);
    PutU32(Out, 3780); // 96 pixels per inch, in pixels per metre
    PutU32(Out, 3780);
    PutU32(Out, Colours); // colours used
    PutU32(Out, 0);       // all of them important
}

void PutPalette(std::vector<std::uint8_t>& Out, const TPalette& Palette, std::size_t Entries) {
    for (std::size_t I = 0; I < Entries; ++I) {
        const TRgb C = I < Palette.size() ? Palette[I] : TRgb{0, 0, 0};
        Out.push_back(static_cast<std::uint8_t>(C.B));
        Out.push_back(static_cast<std::uint8_t>(C.G));
        Out.push_back(static_cast<std::uint8_t>(C.R));
        Out.push_back(0);
    }
}

// Pixel rows bottom-up, each padded to four bytes, as BMP and ICO store them.
std::vector<std::uint8_t> PackRows(const std::vector<int>& Pixels, int Width, int Height,
                                   int Bits) {
    const int RowBytes = ((Width * Bits + 31) / 32) * 4;
    std::vector<std::uint8_t> Out;
    for (int Y = Height - 1; Y >= 0; --Y) {
        std::vector<std::uint8_t> Row(static_cast<std::size_t>(RowBytes), 0);
        for (int X = 0; X < Width; ++X) {
            const int Index = Pixels[static_cast<std::size_t>(Y * Width + X)];
            const int Bit = X * Bits;
            const int Shift = 8 - Bits - Bit % 8;
            Row[static_cast<std::size_t>(Bit / 8)] |= static_cast<std::uint8_t>(Index << Shift);
        }
        Out.insert(Out.end(), Row.begin(), Row.end());
    }
    return Out;
}

std::vector<std::uint8_t> MakeBmp(const std::vector<int>& Pixels, const TPalette& Palette,
                                  int Width, int Height, int Bits) {
    const std::size_t Entries = std::size_t{1} << Bits;
    const std::vector<std::uint8_t> Rows = PackRows(Pixels, Width, Height, Bits);
    const std::uint32_t DataOffset = static_cast<std::uint32_t>(14 + 40 + 4 * Entries);
    const std::uint32_t FileSize = DataOffset + static_cast<std::uint32_t>(Rows.size());
    std::vector<std::uint8_t> Out;
    Out.push_back('B');
    Out.push_back('M');
    PutU32(Out, FileSize);
    PutU32(Out, 0);
    PutU32(Out, DataOffset);
    PutInfoHeader(Out, Width, Height, Bits, static_cast<std::uint32_t>(Rows.size()),
                  static_cast<std::uint32_t>(Entries));
    PutPalette(Out, Palette, Entries);
    Out.insert(Out.end(), Rows.begin(), Rows.end());
    return Out;
}

// A one-image icon: 16 colours, 4 bits per pixel; Opaque[i] false makes pixel
// i transparent through the AND mask (its colour bits are then zero).
std::vector<std::uint8_t> MakeIco(std::vector<int> Pixels, const std::vector<bool>& Opaque,
                                  const TPalette& Palette) {
    const int Size = 32;
    std::vector<int> Mask(Pixels.size());
    for (std::size_t I = 0; I < Pixels.size(); ++I) {
        Mask[I] = Opaque[I] ? 0 : 1;
        if (!Opaque[I])
            Pixels[I] = 0;
    }
    const std::vector<std::uint8_t> Colour = PackRows(Pixels, Size, Size, 4);
    const std::vector<std::uint8_t> AndMask = PackRows(Mask, Size, Size, 1);
    const std::uint32_t ImageBytes =
        static_cast<std::uint32_t>(40 + 16 * 4 + Colour.size() + AndMask.size());
    std::vector<std::uint8_t> Out;
    PutU16(Out, 0); // reserved
    PutU16(Out, 1); // icon
    PutU16(Out, 1); // one image
    Out.push_back(Size);
    Out.push_back(Size);
    Out.push_back(16); // colours
    Out.push_back(0);
    PutU16(Out, 1); // planes
    PutU16(Out, 4); // bits per pixel
    PutU32(Out, ImageBytes);
    PutU32(Out, 6 + 16);
    PutInfoHeader(Out, Size, 2 * Size, 4,
                  static_cast<std::uint32_t>(Colour.size() + AndMask.size()), 16);
    PutPalette(Out, Palette, 16);
    Out.insert(Out.end(), Colour.begin(), Colour.end());
    Out.insert(Out.end(), AndMask.begin(), AndMask.end());
    return Out;
}

// Writes beside the target and renames over it, so that a failed run never
// leaves a half-written picture in place of a whole one.
bool WriteFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
    const std::string Temporary = Path + ".tmp";
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char*>(Bytes.data()),
               static_cast<std::streamsize>(Bytes.size()));
    File.close();
    if (!File || std::rename(Temporary.c_str(), Path.c_str()) != 0) {
        std::remove(Temporary.c_str());
        std::cerr << "make-pictures: cannot write " << Path << "\n";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Drawing helpers

// 8 x 8 ordered dither thresholds, 0 .. 63.
constexpr std::array<std::array<int, 8>, 8> Bayer = {{
    {{0, 32, 8, 40, 2, 34, 10, 42}},
    {{48, 16, 56, 24, 50, 18, 58, 26}},
    {{12, 44, 4, 36, 14, 46, 6, 38}},
    {{60, 28, 52, 20, 62, 30, 54, 22}},
    {{3, 35, 11, 43, 1, 33, 9, 41}},
    {{51, 19, 59, 27, 49, 17, 57, 25}},
    {{15, 47, 7, 39, 13, 45, 5, 37}},
    {{63, 31, 55, 23, 61, 29, 53, 21}},
}};

double Threshold(int X, int Y) {
    return (Bayer[static_cast<std::size_t>(Y & 7)][static_cast<std::size_t>(X & 7)] + 0.5) / 64.0;
}

double Clamp01(double T) {
    return T < 0.0 ? 0.0 : (T > 1.0 ? 1.0 : T);
}

TRgb Mix(TRgb A, TRgb B, double T) {
    auto Lerp = [T](int P, int Q) { return static_cast<int>(P + (Q - P) * T + 0.5); };
    return {Lerp(A.R, B.R), Lerp(A.G, B.G), Lerp(A.B, B.B)};
}

// A colour ramp: Count palette entries spread along stops at 0, 1/(n-1), ... 1.
struct TRamp {
    int First = 0;
    int Count = 0;

    // Palette index for position T (0 .. 1) at pixel X, Y, dithered between the
    // two nearest entries so that the few entries give a smooth gradient.
    int At(double T, int X, int Y) const {
        const double V = Clamp01(T) * (Count - 1);
        int Step = static_cast<int>(V);
        if (V - Step > Threshold(X, Y))
            ++Step;
        if (Step > Count - 1)
            Step = Count - 1;
        return First + Step;
    }
};

TRamp AddRamp(TPalette& Palette, const std::vector<TRgb>& Stops, int Count) {
    TRamp Ramp{static_cast<int>(Palette.size()), Count};
    const int Segments = static_cast<int>(Stops.size()) - 1;
    for (int I = 0; I < Count; ++I) {
        const double T = static_cast<double>(I) / (Count - 1) * Segments;
        int S = static_cast<int>(T);
        if (S >= Segments)
            S = Segments - 1;
        Palette.push_back(
            Mix(Stops[static_cast<std::size_t>(S)], Stops[static_cast<std::size_t>(S + 1)], T - S));
    }
    return Ramp;
}

// Smooth 1-D value noise from an integer hash: -1 .. 1.
double Hash(int N, int Seed) {
    std::uint32_t H =
        static_cast<std::uint32_t>(N) * 374761393u + static_cast<std::uint32_t>(Seed) * 668265263u;
    H = (H ^ (H >> 13)) * 1274126177u;
    H ^= H >> 16;
    return static_cast<double>(H & 0xFFFFu) / 32767.5 - 1.0;
}

double Noise(double X, int Seed) {
    const int I = static_cast<int>(std::floor(X));
    const double F = X - I;
    const double S = F * F * (3.0 - 2.0 * F);
    return Hash(I, Seed) + (Hash(I + 1, Seed) - Hash(I, Seed)) * S;
}

double Ridge(double X, double Scale, int Seed) {
    return Noise(X / Scale, Seed) + 0.5 * Noise(2.0 * X / Scale, Seed + 1) +
           0.25 * Noise(4.0 * X / Scale, Seed + 2);
}

// ---------------------------------------------------------------------------
// The background: a light dusk over a lake, two ranges of mountains and a
// castle on a hill at the right. Everything stays light so that black text
// with a grey shadow reads over every part of it.

constexpr int BackWidth = 300;
constexpr int BackHeight = 200;

std::vector<int> DrawBackground(TPalette& Palette) {
    const TRgb SkyTop{178, 190, 226};
    const TRgb SkyMid{226, 206, 228};
    const TRgb SkyLow{248, 214, 210};
    const TRgb Horizon{254, 232, 190};
    const TRamp Sky = AddRamp(Palette, {SkyTop, SkyMid, SkyLow, Horizon}, 120);
    const TRamp Cloud = AddRamp(Palette, {{214, 220, 240}, {246, 232, 240}, {255, 242, 228}}, 20);
    const TRamp Sun = AddRamp(Palette, {{255, 238, 200}, {255, 248, 226}}, 6);
    const TRamp Far = AddRamp(Palette, {{196, 184, 214}, {222, 204, 214}}, 16);
    const TRamp Mid = AddRamp(Palette, {{170, 158, 196}, {198, 180, 204}}, 16);
    const TRamp Near = AddRamp(Palette, {{150, 140, 176}, {172, 156, 184}}, 16);
    const TRamp Water = AddRamp(Palette, {{236, 214, 206}, {204, 196, 222}, {184, 184, 216}}, 24);
    const int Castle = static_cast<int>(Palette.size());
    Palette.push_back({128, 116, 156}); // walls and roofs in the haze
    const int Window = static_cast<int>(Palette.size());
    Palette.push_back({252, 224, 160}); // lamps in the windows
    const int Bird = static_cast<int>(Palette.size());
    Palette.push_back({110, 100, 134});
    const int Glint = static_cast<int>(Palette.size());
    Palette.push_back({255, 246, 226}); // sunlight on the water

    const double SunX = 78.0;
    const double SunY = 126.0;
    const double SunR = 15.0;
    const int LakeTop = 172;

    std::vector<int> Px(static_cast<std::size_t>(BackWidth * BackHeight));
    auto Set = [&Px](int X, int Y, int I) {
        if (X >= 0 && X < BackWidth && Y >= 0 && Y < BackHeight)
            Px[static_cast<std::size_t>(Y * BackWidth + X)] = I;
    };

    // Sky, sun and clouds.
    for (int Y = 0; Y < BackHeight; ++Y) {
        for (int X = 0; X < BackWidth; ++X) {
            const double DX = X - SunX;
            const double DY = (Y - SunY) * 1.3;
            const double D = std::sqrt(DX * DX + DY * DY);
            // The glow near the sun moves the sky towards its horizon colour.
            const double Glow = D < 90.0 ? (1.0 - D / 90.0) * (1.0 - D / 90.0) * 0.35 : 0.0;
            int I = Sky.At(Y / 150.0 + Glow, X, Y);
            if (std::sqrt((X - SunX) * (X - SunX) + (Y - SunY) * (Y - SunY)) <= SunR)
                I = Sun.At(1.0 -
                               std::sqrt((X - SunX) * (X - SunX) + (Y - SunY) * (Y - SunY)) / SunR,
                           X, Y);
            Set(X, Y, I);
        }
    }
    struct TStreak {
        double X, Y, HalfWidth, HalfHeight;
        int Seed;
    };
    const TStreak Streaks[] = {
        {70, 34, 70, 4.5, 11},  {210, 22, 60, 3.5, 12}, {250, 62, 55, 4.0, 13},
        {130, 84, 80, 3.0, 14}, {40, 100, 45, 2.5, 15},
    };
    for (const TStreak& S : Streaks) {
        for (int Y = static_cast<int>(S.Y - S.HalfHeight - 3);
             Y <= static_cast<int>(S.Y + S.HalfHeight + 3); ++Y) {
            for (int X = static_cast<int>(S.X - S.HalfWidth);
                 X <= static_cast<int>(S.X + S.HalfWidth); ++X) {
                const double U = (X - S.X) / S.HalfWidth;
                const double Edge =
                    S.HalfHeight * (1.0 - U * U) * (0.8 + 0.35 * Noise(X / 9.0, S.Seed));
                const double V = Y - S.Y - 0.8 * Noise(X / 23.0, S.Seed + 7) * S.HalfHeight;
                if (Edge <= 0.0 || V > Edge || V < -Edge)
                    continue;
                // Dense in the middle, frayed at the rim.
                const double Density = 1.0 - (V / Edge) * (V / Edge);
                if (Density * 1.6 > Threshold(X + 3, Y))
                    Set(X, Y, Cloud.At(Y / 110.0, X, Y));
            }
        }
    }

    // Mountains, far to near.
    for (int X = 0; X < BackWidth; ++X) {
        const int FarTop = static_cast<int>(118.0 + 14.0 * Ridge(X, 70.0, 21));
        const int MidTop = static_cast<int>(142.0 + 10.0 * Ridge(X + 400, 45.0, 31));
        // The near hill rises at the right under the castle.
        const double HillX = (X - 258.0) / 70.0;
        const double Hill = HillX * HillX < 1.0 ? 22.0 * (1.0 - HillX * HillX) : 0.0;
        const int NearTop = static_cast<int>(166.0 - Hill + 3.0 * Ridge(X + 900, 30.0, 41));
        for (int Y = FarTop; Y < LakeTop; ++Y)
            Set(X, Y, Far.At((Y - FarTop) / 40.0, X, Y));
        for (int Y = MidTop; Y < LakeTop; ++Y)
            Set(X, Y, Mid.At((Y - MidTop) / 30.0, X, Y));
        for (int Y = NearTop; Y < BackHeight; ++Y)
            Set(X, Y, Near.At((Y - NearTop) / 40.0, X, Y));
    }

    // The lake in front, mirroring the dusk, with the shore of the hill beyond.
    for (int Y = LakeTop; Y < BackHeight; ++Y) {
        for (int X = 0; X < BackWidth; ++X) {
            const double ShoreX = 196.0 + (Y - LakeTop) * 1.6;
            if (X > ShoreX)
                continue;
            int I = Water.At((Y - LakeTop) / 28.0, X, Y);
            // Sunlight on the water: short ripples under the sun.
            const double Ripple = Noise(X / 3.0 + Y * 7.0, 51);
            const double Spread = 12.0 + (Y - LakeTop) * 1.2;
            if (X > SunX - Spread && X < SunX + Spread && (Y % 3) == 0 && Ripple > 0.2)
                I = Glint;
            Set(X, Y, I);
        }
    }

    // The castle: a stone base and three storeys with wide, upturned eaves.
    const int Cx = 262; // centre line
    auto Fill = [&Set](int X0, int X1, int Y0, int Y1, int I) {
        for (int Y = Y0; Y <= Y1; ++Y)
            for (int X = X0; X <= X1; ++X)
                Set(X, Y, I);
    };
    // Base: slopes inwards towards its top.
    for (int Y = 150; Y <= 166; ++Y) {
        const int Half = 19 + (Y - 150) / 4;
        Fill(Cx - Half, Cx + Half, Y, Y, Castle);
    }
    struct TStorey {
        int Top, Bottom, HalfBody, HalfEaves;
    };
    const TStorey Storeys[] = {{133, 149, 15, 22}, {118, 131, 11, 17}, {106, 116, 8, 13}};
    for (const TStorey& S : Storeys) {
        Fill(Cx - S.HalfBody, Cx + S.HalfBody, S.Top + 4, S.Bottom, Castle);
        // Roof: narrows upwards, eaves curl up at the tips.
        for (int Row = 0; Row < 4; ++Row)
            Fill(Cx - S.HalfEaves + Row * 2, Cx + S.HalfEaves - Row * 2, S.Top + 3 - Row,
                 S.Top + 3 - Row, Castle);
        Set(Cx - S.HalfEaves - 1, S.Top + 2, Castle);
        Set(Cx + S.HalfEaves + 1, S.Top + 2, Castle);
        Set(Cx - S.HalfEaves - 2, S.Top + 1, Castle);
        Set(Cx + S.HalfEaves + 2, S.Top + 1, Castle);
        // A row of lit windows.
        const int WindowY = S.Top + 7;
        for (int X = Cx - S.HalfBody + 3; X + 1 <= Cx + S.HalfBody - 3; X += 5)
            Fill(X, X + 1, WindowY, WindowY + 2, Window);
    }
    // Ridge ornaments on the top roof.
    Fill(Cx - 6, Cx - 5, 103, 105, Castle);
    Fill(Cx + 5, Cx + 6, 103, 105, Castle);
    // A banner on a pole beside the castle.
    Fill(Cx - 30, Cx - 30, 118, 152, Castle);
    for (int Row = 0; Row < 6; ++Row)
        Fill(Cx - 29, Cx - 29 + 10 - Row * 2, 118 + Row, 118 + Row, Castle);

    // A few birds going home.
    const int Birds[][2] = {{150, 46}, {162, 52}, {141, 56}, {176, 41}};
    for (const auto& B : Birds) {
        Set(B[0] - 2, B[1] - 1, Bird);
        Set(B[0] - 1, B[1], Bird);
        Set(B[0], B[1], Bird);
        Set(B[0] + 1, B[1], Bird);
        Set(B[0] + 2, B[1] - 1, Bird);
    }
    return Px;
}

// ---------------------------------------------------------------------------
// The emblem, 32 x 32: a castle against a dusk sky with a red banner, in a
// frame with rounded corners. The small picture shows it on the window's grey;
// the icon leaves the corners transparent.

// Palette indices of the emblem.
enum : int {
    Outline,
    SkyA,
    SkyB,
    SkyC,
    SkyD,
    SkyE,
    SunColour,
    Dark,
    Wall,
    Lamp,
    Red,
    DarkRed,
    Stone,
    Hill,
    Ground,
    Corner
};

// clang-format off
const TPalette EmblemPalette = {
    {28, 24, 48},    // outline
    {64, 62, 132},   // sky, from the top
    {112, 88, 160},
    {184, 104, 150},
    {236, 140, 118},
    {252, 196, 128},
    {255, 236, 176},  // sun
    {36, 30, 58},     // roofs
    {240, 236, 228},  // white walls
    {255, 200, 80},   // lamp light
    {214, 38, 46},    // banner
    {140, 22, 40},    // banner shade
    {86, 76, 104},    // stone base
    {96, 70, 120},    // hills
    {46, 40, 70},     // ground
    {240, 240, 240},  // corners of the small picture (the window's grey)
};

// The castle and banner over the sky; '.' keeps what lies below.
// D roof, W wall, L lamp, S stone, R banner, r banner shade.
const char* const EmblemArt[32] = {
    "................................",
    "................................",
    "...............DRRRRRR..........",
    "...............DrRRRR...........",
    "...............DrRR.............",
    "...............D................",
    ".............D.D..D.............",
    ".............DDDDDD.............",
    "...........DDDDDDDDDD...........",
    "..........D..WWWWWW..D..........",
    ".............WLWWLW.............",
    "............DDDDDDDD............",
    "..........DDDDDDDDDDDD..........",
    ".........D..WWWWWWWW..D.........",
    "............WLWWWWLW............",
    "............WLWWWWLW............",
    "...........DDDDDDDDDD...........",
    "........DDDDDDDDDDDDDDDD........",
    ".......D..WWWWWWWWWWWW..D.......",
    "..........WLLWWLLWWLLW..........",
    "..........WLLWWLLWWLLW..........",
    "..........WWWWWWWWWWWW..........",
    ".........SSSSSSSSSSSSSS.........",
    ".........SSSSSSSSSSSSSS.........",
    "........SSSSSSSSSSSSSSSS........",
    "........SSSSSSSSSSSSSSSS........",
    ".......SSSSSSSSSSSSSSSSSS.......",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};
// clang-format on

bool InsideFrame(int X, int Y) {
    // Rounded corners of radius 4.
    const int CX = X < 4 ? 4 - X : (X > 27 ? X - 27 : 0);
    const int CY = Y < 4 ? 4 - Y : (Y > 27 ? Y - 27 : 0);
    return CX * CX + CY * CY <= 16;
}

bool OnFrameEdge(int X, int Y) {
    if (!InsideFrame(X, Y))
        return false;
    return !InsideFrame(X - 1, Y) || !InsideFrame(X + 1, Y) || !InsideFrame(X, Y - 1) ||
           !InsideFrame(X, Y + 1);
}

std::vector<int> DrawEmblem(std::vector<bool>& Opaque) {
    std::vector<int> Px(32 * 32);
    Opaque.assign(32 * 32, true);
    const int Bands[] = {SkyA, SkyB, SkyC, SkyD, SkyE};
    for (int Y = 0; Y < 32; ++Y) {
        for (int X = 0; X < 32; ++X) {
            // Five bands of sky, each meeting the next in a checkered row.
            int Band = (Y - 1) / 5;
            if ((Y - 1) % 5 == 4 && (X + Y) % 2 == 0)
                ++Band;
            Band = Band < 0 ? 0 : (Band > 4 ? 4 : Band);
            int I = Bands[Band];
            const int SunDX = X - 6;
            const int SunDY = Y - 20;
            if (SunDX * SunDX + SunDY * SunDY <= 10)
                I = SunColour;
            // Hills behind the castle, the ground in front.
            const int HillTop = 21 + ((X * 7) % 5 == 0 ? 1 : 0) - (X > 22 ? (X - 22) / 3 : 0) +
                                (X < 6 ? (6 - X) / 3 : 0);
            if (Y >= HillTop)
                I = Hill;
            if (Y >= 27)
                I = Ground;
            const char Art = EmblemArt[Y][X];
            switch (Art) {
            case 'D':
                I = Dark;
                break;
            case 'W':
                I = Wall;
                break;
            case 'L':
                I = Lamp;
                break;
            case 'S':
                I = (Y == 24 || (Y < 24 ? X % 5 == 1 : X % 5 == 3)) ? Dark : Stone;
                break;
            case 'R':
                I = Red;
                break;
            case 'r':
                I = DarkRed;
                break;
            default:
                break;
            }
            if (!InsideFrame(X, Y)) {
                I = Corner;
                Opaque[static_cast<std::size_t>(Y * 32 + X)] = false;
            } else if (OnFrameEdge(X, Y)) {
                I = Outline;
            }
            Px[static_cast<std::size_t>(Y * 32 + X)] = I;
        }
    }
    return Px;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-pictures OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string Folder = std::string(argv[1]) + "/";

    TPalette BackPalette;
    const std::vector<int> Back = DrawBackground(BackPalette);
    if (BackPalette.size() > 256) {
        std::cerr << "make-pictures: the background needs more than 256 colours\n";
        return 1;
    }
    std::vector<bool> Opaque;
    const std::vector<int> Emblem = DrawEmblem(Opaque);

    const bool Ok =
        WriteFile(Folder + "about_back.bmp",
                  MakeBmp(Back, BackPalette, BackWidth, BackHeight, 8)) &&
        WriteFile(Folder + "about_small.bmp", MakeBmp(Emblem, EmblemPalette, 32, 32, 4)) &&
        WriteFile(Folder + "mired.ico", MakeIco(Emblem, Opaque, EmblemPalette));
    return Ok ? 0 : 1;
}
