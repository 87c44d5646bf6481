/*
 * Builds and frees the ring of YUV frame slots held in the shared decoder state. Allocation first
 * frees any slots already there, treats negative sizes and counts as zero, and fills every plane
 * with 128. Freeing walks `yuvnum` slots, so that count must match the one used at allocation.
 */
#include "engine/FrameSlots.h"

#include <cstring>

#include "engine/TAVDecoderShared.h"

void frame_slots_alloc(TAVDecoderShared* shared) {
  frame_slots_free(shared);
  const size_t w = static_cast<size_t>(shared->widthmod8 > 0 ? shared->widthmod8 : 0);
  const size_t h = static_cast<size_t>(shared->heightmod2 > 0 ? shared->heightmod2 : 0);
  const int32_t count = shared->yuvnum > 0 ? shared->yuvnum : 0;
  auto* slots = new YUV_frame_info[count];
  for (int32_t i = 0; i < count; ++i) {
    slots[i].y = new uint8_t[w * h];
    // A 640 x 480 slot gets a 307200-byte Y plane and 76800-byte U and V planes.
    slots[i].u = new uint8_t[w * h / 4];
    slots[i].v = new uint8_t[w * h / 4];
    std::memset(slots[i].y, 128, w * h);
    std::memset(slots[i].u, 128, w * h / 4);
    std::memset(slots[i].v, 128, w * h / 4);
  }
  shared->sharedyuv = slots;
}

void frame_slots_free(TAVDecoderShared* shared) {
  if (shared->sharedyuv == nullptr) return;
  for (int32_t i = 0; i < shared->yuvnum; ++i) {
    delete[] shared->sharedyuv[i].y;
    delete[] shared->sharedyuv[i].u;
    delete[] shared->sharedyuv[i].v;
  }
  delete[] shared->sharedyuv;
  shared->sharedyuv = nullptr;
}
