// Traces the bands of a frame: per tile the camera rays in packets, then the
// queued reflections bounce by bounce, and the paths' colours into the image.
#include "TileTracer.h"

#include <algorithm>
#include <utility>

#include "FastSearch.h"

namespace {

// A tile with more candidates than this searches the whole scene instead.
constexpr int TileCandidateLimit = 64;

// Writes ray `lane` of `from`, for the pixel, into place n of the queue and
// returns the next free place: n + 1 when goes is 1, n itself when it is 0,
// so that the rays that go on are packed without a branch on which they
// are. A bounce has at most one ray per pixel of the tile, so the place is
// always inside the queue.
int EnqueueIf(TRayQueue& queue, int n, const TRayPacket& from, int lane, int pixel, int goes) {
  TRayPacket& to = queue.Packets[static_cast<unsigned>(n) / PacketRays];
  const int i = static_cast<int>(static_cast<unsigned>(n) % PacketRays);
  to.Ox[i] = from.Ox[lane], to.Oy[i] = from.Oy[lane], to.Oz[i] = from.Oz[lane];
  to.Dx[i] = from.Dx[lane], to.Dy[i] = from.Dy[lane], to.Dz[i] = from.Dz[lane];
  queue.Pixels[n] = static_cast<int16_t>(pixel);
  return n + goes;
}

// Sets the queue's count of rays, and those of its packets.
void CloseQueue(TRayQueue& queue, int count) {
  queue.Count = count;
  for (int first = 0; first < queue.Count; first += PacketRays)
    queue.Packets[first / PacketRays].Count = std::min(PacketRays, queue.Count - first);
}

// The camera rays of the tile, PacketRays neighbours of a row at a time:
// they search only the tile's candidates, unless there are so many that the
// whole-scene search with its group boxes does better. Their reflections go
// into the queue.
void TraceCameraRays(TFrameJob& job, TWorkerScratch& scratch, int x0, int x1, int y0, int y1, TRayQueue& queue) {
  static_assert(!PathCutOff(0, 1.0f), "camera rays are always traced");
  static_assert(TileColumns % PacketRays == 0);
  GatherTileObjects(scratch.Tile, job.Scene, scratch.Band, x0, x1, y0, y1);
  const bool useTile = scratch.Tile.Count <= TileCandidateLimit;
  int queued = 0;
  for (int y = y0; y <= y1; ++y) {
    float* depths = job.Depths + y * FrameWidth;
    for (int x = x0; x <= x1; x += PacketRays) {
      TRayPacket packet;
      CameraRayPacket(job.Basis, job.Camera.Position, job.ScreenXs + x, job.ScreenYs[y], packet);
      THit hits[PacketRays];
      TRayPacket reflected;
      TRGB skies[PacketRays] = {};  // read by every path step, set for the rays that meet nothing
      if (useTile)
        FindNearestHitsInTilePacket(job.Scene, scratch.Tile, packet, hits, &reflected, skies);
      else
        FindNearestHitsInPacket(job.Scene, packet, hits, &reflected, skies);
      for (int i = 0; i < PacketRays; ++i) {
        const bool found = hits[i].Kind != THitKind::None;
        depths[x + i] = found ? hits[i].T : SkyDistance;
        const int pixel = (y - y0) * TileColumns + (x + i - x0);
        TPath& path = scratch.Paths[pixel];
        path.MirrorCount = 0;
        const int32_t kind = hits[i].Kind == THitKind::Sphere ? SphereKind : CubeKind;
        const int32_t key = found ? ObjectKey(kind, hits[i].Index) : NoObjectKey;
        queued = EnqueueIf(queue, queued, reflected, i, pixel, PathStep(job.Scene, path, key, PackColour(skies[i])));
      }
    }
  }
  CloseQueue(queue, queued);
  scratch.Rays += static_cast<uint64_t>(TilePixels);
}

// One bounce of every path still going: the queued rays are searched in
// packets, and the reflections of those that meet a mirror form the next
// queue. Only which object each ray meets is asked for, as a key.
void TraceReflections(const TFastScene& scene, TWorkerScratch& scratch, const TRayQueue& queue, TRayQueue& next) {
  int queued = 0;
  for (int first = 0; first < queue.Count; first += PacketRays) {
    const TRayPacket& packet = queue.Packets[first / PacketRays];
    int32_t keys[PacketRays];
    TRayPacket reflected;
    TRGB skies[PacketRays] = {};  // read by every path step, set for the rays that meet nothing
    FindNearestObjectsInPacket(scene, packet, keys, reflected, skies);
    for (int i = 0; i < packet.Count; ++i) {
      const int pixel = queue.Pixels[first + i];
      queued = EnqueueIf(next, queued, reflected, i, pixel,
                         PathStep(scene, scratch.Paths[pixel], keys[i], PackColour(skies[i])));
    }
  }
  CloseQueue(next, queued);
  scratch.Rays += static_cast<uint64_t>(queue.Count);
}

// The tile of columns x0..x1 in rows y0..y1, one bounce at a time for all its
// pixels; the weight and depth of a bounce are the same for every path.
void TraceTile(TFrameJob& job, TWorkerScratch& scratch, int x0, int x1, int y0, int y1) {
  TRayQueue* queue = &scratch.Queues[0];
  TRayQueue* next = &scratch.Queues[1];
  TraceCameraRays(job, scratch, x0, x1, y0, y1, *queue);
  float weight = 1.0f;
  for (int depth = 1; queue->Count > 0; ++depth) {
    weight *= ReflectionWeight;
    if (PathCutOff(depth, weight)) {
      for (int i = 0; i < queue->Count; ++i) scratch.Paths[queue->Pixels[i]].Light = PackColour(MakeColour(0, 0, 0));
      break;
    }
    TraceReflections(job.Scene, scratch, *queue, *next);
    std::swap(queue, next);
  }
  for (int y = y0; y <= y1; ++y) {
    uint8_t* row = job.Image + PixelOffset(0, y);
    for (int x = x0; x <= x1; ++x) WritePathColour(scratch.Paths[(y - y0) * TileColumns + (x - x0)], row + x * 3);
  }
}

}  // namespace

void TraceBand(TFrameJob& job, TWorkerScratch& scratch, int b) {
  const int y0 = b * BandRows, y1 = y0 + BandRows - 1;
  SelectBandObjects(scratch.Band, job.CameraObjects, y0, y1);
  for (int x0 = 0; x0 < FrameWidth; x0 += TileColumns) TraceTile(job, scratch, x0, x0 + TileColumns - 1, y0, y1);
}
