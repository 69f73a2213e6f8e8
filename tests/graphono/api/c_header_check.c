/* graphono.h as a C host includes it: it compiles as C, and the block keeps
 * the size the exports read. */
#include "graphono.h"

_Static_assert(sizeof(TGraphonoRequest) == 176, "the request block is 176 bytes");

/* A colour callback written in C fits the type. */
static int32_t KeepColours(int64_t Position, float SampleValueTop, float SampleValueBottom,
                           TColor32* TopColor, TColor32* BottomColor, TColor32* BackgroundColor,
                           TColor32* FrameTopColor, TColor32* FrameBottomColor,
                           TColor32* CenterLineColor, uint64_t User) {
    (void)Position, (void)SampleValueTop, (void)SampleValueBottom, (void)TopColor;
    (void)BottomColor, (void)BackgroundColor, (void)FrameTopColor, (void)FrameBottomColor;
    (void)CenterLineColor, (void)User;
    return 0;
}

TColorCallback GraphonoCHostColourCallback(void) {
    return KeepColours;
}
