#include "Renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "FastScene.h"
#include "../core/Numeric.h"
#include "Shading.h"

namespace {

// Exit status when a worker thread cannot be created; the driver knows it as
// ExitWorkerFailed.
constexpr int WorkerFailedExitStatus = 3;

// Below this blur strength the depth-of-field pass is off.
constexpr float MinBlurStrength = 0.01f;
constexpr int MaxBlurRadius = 5;

// First-hit distance of every pixel of the frame being rendered, row-major.
float DepthBuffer[FrameWidth * FrameHeight];
// The depth-of-field pass reads from this copy and writes the image, so a
// blurred pixel never feeds another.
uint8_t BlurSource[FrameBytes];

size_t PixelOffset(int x, int y) { return static_cast<size_t>(y) * FrameStride + static_cast<size_t>(x) * 3; }

// DiscHalfWidth[r][|dy|]: the largest dx with dx² + dy² ≤ r², so that row dy
// of the disc of radius r spans dx = −w .. w.
struct TDiscTable {
  int HalfWidth[MaxBlurRadius + 1][MaxBlurRadius + 1];
};

constexpr TDiscTable MakeDiscTable() {
  TDiscTable table{};
  for (int r = 0; r <= MaxBlurRadius; ++r)
    for (int dy = 0; dy <= r; ++dy) {
      int w = 0;
      while ((w + 1) * (w + 1) + dy * dy <= r * r) ++w;
      table.HalfWidth[r][dy] = w;
    }
  return table;
}

constexpr TDiscTable DiscTable = MakeDiscTable();

// Averages the source pixels inside the disc of radius r around (x, y) that
// lie inside the image, and writes the average to the image.
void BlurPixel(uint8_t* image, const uint8_t* source, int x, int y, int r) {
  int sumR = 0, sumG = 0, sumB = 0, count = 0;
  for (int dy = -r; dy <= r; ++dy) {
    const int row = y + dy;
    if (row < 0 || row >= FrameHeight) continue;
    const int w = DiscTable.HalfWidth[r][std::abs(dy)];
    const int left = std::max(0, x - w), right = std::min(FrameWidth - 1, x + w);
    for (int column = left; column <= right; ++column) {
      const uint8_t* p = source + PixelOffset(column, row);
      sumR += p[0];
      sumG += p[1];
      sumB += p[2];
      ++count;
    }
  }
  // The centre always counts, so count > 0.
  const float inv = 1.0f / static_cast<float>(count);
  uint8_t* out = image + PixelOffset(x, y);
  out[0] = static_cast<uint8_t>(RoundHalfEven(sumR * static_cast<double>(inv)));
  out[1] = static_cast<uint8_t>(RoundHalfEven(sumG * static_cast<double>(inv)));
  out[2] = static_cast<uint8_t>(RoundHalfEven(sumB * static_cast<double>(inv)));
}

TRenderTimes LastTimes{};

[[noreturn]] void FailWorkerCreation() {
  std::fprintf(stderr, "Could not create a render worker thread\n");
  std::exit(WorkerFailedExitStatus);
}

// The enabled objects of the frame being rendered, read by every worker.
TFastScene FrameScene;

// Per row of the traced image, the running sums of each byte column from
// the left: RowSums[y·SumsStride + 4x + c] is the sum of channel c over
// pixels 0..x-1 (the fourth of each four stays 0), so that one vector holds
// a pixel's three.
constexpr int SumsStride = (FrameWidth + 1) * 4;
alignas(16) uint32_t RowSums[FrameHeight * SumsStride];

// Where the disc of radius r lies wholly inside the image, row k of it adds
// RowSums[p + To[k]] − RowSums[p + From[k]] (four at a time) for the pixel's
// own position p = y·SumsStride + 4x, and it holds Pixels pixels.
struct TDiscOffsets {
  int Rows;
  int Pixels;
  int To[2 * MaxBlurRadius + 1], From[2 * MaxBlurRadius + 1];
};

constexpr std::array<TDiscOffsets, MaxBlurRadius + 1> MakeDiscOffsets() {
  std::array<TDiscOffsets, MaxBlurRadius + 1> discs{};
  for (int r = 0; r <= MaxBlurRadius; ++r) {
    TDiscOffsets& disc = discs[static_cast<size_t>(r)];
    for (int dy = -r; dy <= r; ++dy) {
      const int w = DiscTable.HalfWidth[r][dy < 0 ? -dy : dy];
      disc.To[disc.Rows] = dy * SumsStride + (w + 1) * 4;
      disc.From[disc.Rows] = dy * SumsStride - w * 4;
      disc.Pixels += 2 * w + 1;
      ++disc.Rows;
    }
  }
  return discs;
}

constexpr std::array<TDiscOffsets, MaxBlurRadius + 1> DiscOffsets = MakeDiscOffsets();

// 1 / count as the plain pass forms it, for every count a disc can have.
constexpr int MaxDiscPixels = (2 * MaxBlurRadius + 1) * (2 * MaxBlurRadius + 1);
struct TInverseCounts {
  float Of[MaxDiscPixels + 1];
  TInverseCounts() {
    Of[0] = 0.0f;
    for (int n = 1; n <= MaxDiscPixels; ++n) Of[n] = 1.0f / static_cast<float>(n);
  }
};
const TInverseCounts InverseCounts;

TFrameJob Job;

// The objects the frame's camera rays may meet.
TCameraObjects CameraObjects;

// A tile with more candidates than this searches the whole scene instead.
constexpr int TileCandidateLimit = 64;

constexpr int TilePixels = TileColumns * BandRows;

// The reflected rays of a tile still being traced, PacketRays to a packet,
// and the pixel of each.
struct TRayQueue {
  TRayPacket Packets[TilePixels / PacketRays];
  int16_t Pixels[TilePixels];
  int Count;
};

void ClearQueue(TRayQueue& queue) { queue.Count = 0; }

// Appends ray `lane` of `from` for the pixel.
void Enqueue(TRayQueue& queue, const TRayPacket& from, int lane, int pixel) {
  TRayPacket& to = queue.Packets[queue.Count / PacketRays];
  const int i = queue.Count % PacketRays;
  to.Ox[i] = from.Ox[lane], to.Oy[i] = from.Oy[lane], to.Oz[i] = from.Oz[lane];
  to.Dx[i] = from.Dx[lane], to.Dy[i] = from.Dy[lane], to.Dz[i] = from.Dz[lane];
  to.Count = i + 1;
  queue.Pixels[queue.Count++] = static_cast<int16_t>(pixel);
}


// Each worker's lists, kept from frame to frame so that a frame allocates
// nothing once warm.
struct TWorkerScratch {
  TCameraObjects Band;
  TTileObjects Tile;
  TPath Paths[TilePixels];  // of the tile's pixels, row by row
  TRayQueue Queues[2];
  uint64_t Rays;  // searched in this frame
};
std::vector<TWorkerScratch> Scratch;

void PrepareJob(TFrameJob& job, uint8_t* image, const TCamera& camera) {
  job.Image = image;
  job.Camera = camera;
  job.Basis = CameraBasis(camera);
  for (int x = 0; x < FrameWidth; ++x) job.ScreenXs[x] = ScreenX(job.Basis, x);
  for (int y = 0; y < FrameHeight; ++y) job.ScreenYs[y] = ScreenY(job.Basis, y);
  job.Blur = !(camera.BlurStrength < MinBlurStrength);
  job.NextBand = 0;
  job.RowsDone = 0;
  job.NextBlurRow = 0;
  job.AllRowsTraced = std::chrono::steady_clock::now();
}

}  // namespace

TRaytracerThread::TRaytracerThread(TFrameJob& job, int worker) : TThread(WorkerStackSize), Job(job), Worker(worker) {}

namespace {

// The objects of `all` whose rectangles meet rows y0..y1.
void SelectBand(TCameraObjects& band, const TCameraObjects& all, int y0, int y1) {
  band.Spheres.clear();
  band.Cubes.clear();
  for (const TCameraCull& c : all.Spheres)
    if (c.Rect.Y0 <= y1 && c.Rect.Y1 >= y0) band.Spheres.push_back(c);
  for (const TCameraCull& c : all.Cubes)
    if (c.Rect.Y0 <= y1 && c.Rect.Y1 >= y0) band.Cubes.push_back(c);
}

// The camera rays of the tile, PacketRays neighbours of a row at a time:
// they search only the tile's candidates, unless there are so many that the
// whole-scene search with its group boxes does better. Their reflections go
// into the queue.
void TraceCameraRays(TFrameJob& job, TWorkerScratch& scratch, int x0, int x1, int y0, int y1, TRayQueue& queue) {
  static_assert(!PathCutOff(0, 1.0f), "camera rays are always traced");
  static_assert(TileColumns % PacketRays == 0);
  GatherTileObjects(scratch.Tile, FrameScene, scratch.Band, x0, x1, y0, y1);
  const bool useTile = scratch.Tile.Count <= TileCandidateLimit;
  ClearQueue(queue);
  for (int y = y0; y <= y1; ++y) {
    float* depths = DepthBuffer + y * FrameWidth;
    for (int x = x0; x <= x1; x += PacketRays) {
      TRayPacket packet;
      CameraRayPacket(job.Basis, job.Camera.Position, job.ScreenXs + x, job.ScreenYs[y], packet);
      THit hits[PacketRays];
      TRayPacket reflected;
      TRGB skies[PacketRays];
      if (useTile)
        FindNearestHitsInTilePacket(FrameScene, scratch.Tile, packet, hits, &reflected, skies);
      else
        FindNearestHitsInPacket(FrameScene, packet, hits, &reflected, skies);
      for (int i = 0; i < PacketRays; ++i) {
        const bool found = hits[i].Kind != THitKind::None;
        depths[x + i] = found ? hits[i].T : SkyDistance;
        const int pixel = (y - y0) * TileColumns + (x + i - x0);
        TPath& path = scratch.Paths[pixel];
        path.MirrorCount = 0;
        if (PathMeetsMirror(FrameScene, path, found, hits[i], skies[i])) Enqueue(queue, reflected, i, pixel);
      }
    }
  }
  scratch.Rays += static_cast<uint64_t>(TilePixels);
}

// One bounce of every path still going: the queued rays are searched in
// packets, and the reflections of those that meet a mirror form the next
// queue.
void TraceReflections(TWorkerScratch& scratch, const TRayQueue& queue, TRayQueue& next) {
  ClearQueue(next);
  for (int first = 0; first < queue.Count; first += PacketRays) {
    const TRayPacket& packet = queue.Packets[first / PacketRays];
    THit hits[PacketRays];
    TRayPacket reflected;
    TRGB skies[PacketRays];
    FindNearestHitsInPacket(FrameScene, packet, hits, &reflected, skies);
    for (int i = 0; i < packet.Count; ++i) {
      const int pixel = queue.Pixels[first + i];
      if (PathMeetsMirror(FrameScene, scratch.Paths[pixel], hits[i].Kind != THitKind::None, hits[i], skies[i]))
        Enqueue(next, reflected, i, pixel);
    }
  }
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
      for (int i = 0; i < queue->Count; ++i) scratch.Paths[queue->Pixels[i]].Light = MakeColour(0, 0, 0);
      break;
    }
    TraceReflections(scratch, *queue, *next);
    std::swap(queue, next);
  }
  for (int y = y0; y <= y1; ++y) {
    uint8_t* row = job.Image + PixelOffset(0, y);
    for (int x = x0; x <= x1; ++x) WritePathColour(scratch.Paths[(y - y0) * TileColumns + (x - x0)], row + x * 3);
  }
}

// Band b of the picture and its depths; for a blurred frame also the running
// sums of its rows.
void TraceBand(TFrameJob& job, TWorkerScratch& scratch, int b) {
  const int y0 = b * BandRows, y1 = y0 + BandRows - 1;
  SelectBand(scratch.Band, CameraObjects, y0, y1);
  for (int x0 = 0; x0 < FrameWidth; x0 += TileColumns) TraceTile(job, scratch, x0, x0 + TileColumns - 1, y0, y1);
  if (!job.Blur) return;
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* row = job.Image + PixelOffset(0, y);
    uint32_t* sums = RowSums + y * SumsStride;
    uint32_t running[4] = {0, 0, 0, 0};
    std::memcpy(sums, running, sizeof running);
    for (int x = 0; x < FrameWidth; ++x) {
      for (int c = 0; c < 3; ++c) running[c] += row[x * 3 + c];
      std::memcpy(sums + (x + 1) * 4, running, sizeof running);
    }
  }
}

// Four running sums from RowSums.
__m128i Sums(int offset) { return _mm_load_si128(reinterpret_cast<const __m128i*>(RowSums + offset)); }

// The sums over a disc of radius R wholly inside the image around position p
// of RowSums, its rows unrolled.
template <int R>
__m128i DiscSumInside(int p) {
  constexpr TDiscOffsets disc = DiscOffsets[R];
  __m128i sum = _mm_setzero_si128();
  [&]<size_t... K>(std::index_sequence<K...>) {
    ((sum = _mm_add_epi32(sum, _mm_sub_epi32(Sums(p + disc.To[K]), Sums(p + disc.From[K])))), ...);
  }(std::make_index_sequence<2 * R + 1>{});
  return sum;
}

// The channel sums over the disc of radius r around (x, y) and its pixel
// count, rows and columns outside the image left out.
__m128i DiscSum(int x, int y, int r, int& count) {
  __m128i sum = _mm_setzero_si128();
  const bool inside = x >= r && x < FrameWidth - r && y >= r && y < FrameHeight - r;
  if (inside) {
    const int p = y * SumsStride + x * 4;
    count = DiscOffsets[static_cast<size_t>(r)].Pixels;
    switch (r) {
      case 1: return DiscSumInside<1>(p);
      case 2: return DiscSumInside<2>(p);
      case 3: return DiscSumInside<3>(p);
      case 4: return DiscSumInside<4>(p);
      default: return DiscSumInside<5>(p);
    }
  }
  count = 0;
  const int first = std::max(0, y - r), last = std::min(FrameHeight - 1, y + r);
  for (int sourceRow = first; sourceRow <= last; ++sourceRow) {
    const int w = DiscTable.HalfWidth[r][std::abs(sourceRow - y)];
    const int left = std::max(0, x - w), right = std::min(FrameWidth - 1, x + w);
    const int row = sourceRow * SumsStride;
    sum = _mm_add_epi32(sum, _mm_sub_epi32(Sums(row + (right + 1) * 4), Sums(row + left * 4)));
    count += right - left + 1;
  }
  return sum;
}

// Row y of the image from RowSums: every pixel whose blur radius is at least
// 1 becomes the average of the traced pixels of its disc inside the image.
// The sums are exact integers, so adding row by row gives what BlurPixel's
// pixel-by-pixel loop gives.
void BlurRow(TFrameJob& job, int y) {
  uint8_t* row = job.Image + PixelOffset(0, y);
  const float* depths = DepthBuffer + y * FrameWidth;
  for (int x = 0; x < FrameWidth; ++x) {
    const int r = BlurRadius(depths[x], job.Camera);
    if (r < 1) continue;
    int count;
    alignas(16) int32_t channel[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(channel), DiscSum(x, y, r, count));
    const double inv = InverseCounts.Of[count];
    for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>(RoundHalfEven(channel[c] * inv));
  }
}

}  // namespace

void TRaytracerThread::Execute() {
  TWorkerScratch& scratch = Scratch[static_cast<size_t>(Worker)];
  scratch.Rays = 0;
  for (int b; (b = Job.NextBand.fetch_add(1)) < BandCount;) {
    TraceBand(Job, scratch, b);
    if (Job.RowsDone.fetch_add(BandRows, std::memory_order_acq_rel) + BandRows == FrameHeight) {
      Job.AllRowsTraced = std::chrono::steady_clock::now();
      Job.RowsDone.notify_all();
    }
  }
  if (!Job.Blur) return;
  // The blur of a row reads the rows around it: wait until every row is traced.
  for (int done; (done = Job.RowsDone.load(std::memory_order_acquire)) < FrameHeight;)
    Job.RowsDone.wait(done, std::memory_order_acquire);
  for (int y; (y = Job.NextBlurRow.fetch_add(1)) < FrameHeight;) BlurRow(Job, y);
}

void RenderScene(uint8_t* Image, const TSphereArray& spheres, const TCubeArray& cubes,
                 const TCamera& camera) {
  RenderSceneWithWorkers(LogicalProcessorCount(), Image, spheres, cubes, camera);
}

void RenderSceneWithWorkers(int workerCount, uint8_t* Image, const TSphereArray& spheres,
                            const TCubeArray& cubes, const TCamera& camera) {
  const auto start = std::chrono::steady_clock::now();
  BuildFastScene(FrameScene, spheres, cubes);
  PrepareJob(Job, Image, camera);
  CullForCamera(CameraObjects, FrameScene,
                TCameraScreen{camera.Position, Job.Basis, Job.ScreenXs, Job.ScreenYs, FrameWidth, FrameHeight});

  const int n = workerCount < 1 ? 1 : workerCount;
  if (Scratch.size() < static_cast<size_t>(n)) Scratch.resize(static_cast<size_t>(n));
  std::vector<std::unique_ptr<TRaytracerThread>> workers;
  workers.reserve(static_cast<size_t>(n));
  bool started = true;
  for (int i = 0; i < n && started; ++i) {
    workers.push_back(std::make_unique<TRaytracerThread>(Job, i));
    started = workers.back()->Start();
  }
  // Wait for and destroy the workers in order (also the ones already running
  // when a later one could not be created, so none outlives this call; those
  // share out every row between them, so they finish).
  for (std::unique_ptr<TRaytracerThread>& worker : workers) {
    worker->WaitFor();
    worker.reset();
  }
  if (!started) FailWorkerCreation();  // the frame cannot be completed
  const auto end = std::chrono::steady_clock::now();
  LastTimes.Rays = 0;
  for (int i = 0; i < n; ++i) LastTimes.Rays += Scratch[static_cast<size_t>(i)].Rays;
  LastTimes.TraceMs = std::chrono::duration<double, std::milli>(Job.AllRowsTraced - start).count();
  LastTimes.BlurMs = Job.Blur ? std::chrono::duration<double, std::milli>(end - Job.AllRowsTraced).count() : 0.0;
  ++LastTimes.Renders;
}

TRenderTimes LastRenderTimes() { return LastTimes; }

int BlurRadius(float distance, const TCamera& camera) {
  const float d = std::fabs(distance - camera.FocusDistance);
  const float r = d * camera.BlurStrength;
  // Radii above 5 are cut to 5; testing before rounding keeps far distances
  // in integer range and gives the same radius.
  if (r > MaxBlurRadius) return MaxBlurRadius;
  const int rounded = RoundHalfEvenF(r);
  return rounded < 1 ? 0 : rounded;
}

void ApplyDepthOfField(uint8_t* Image, const float* Depths, const TCamera& camera) {
  if (camera.BlurStrength < MinBlurStrength) return;
  std::memcpy(BlurSource, Image, FrameBytes);
  for (int y = 0; y < FrameHeight; ++y) {
    for (int x = 0; x < FrameWidth; ++x) {
      const int r = BlurRadius(Depths[y * FrameWidth + x], camera);
      if (r >= 1) BlurPixel(Image, BlurSource, x, y, r);
    }
  }
}

int LogicalProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count < 1 ? 1 : static_cast<int>(count);
}
