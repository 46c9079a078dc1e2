// Packets of rays: up to sixteen rays that are searched together, one per
// SIMD lane (the searches are declared in FastSearch.h): in one pass with
// AVX-512, in two of eight lanes with AVX2, in four with SSE2. The renderer queues the
// reflected rays of a tile in packets, so that each bounce of the tile's
// paths is searched a packet at a time.
#pragma once

#include <cstddef>

#include "Intersect.h"
#include "Scene.h"

constexpr int PacketRays = 16;

struct TRayPacket {
  float Ox[PacketRays], Oy[PacketRays], Oz[PacketRays];
  float Dx[PacketRays], Dy[PacketRays], Dz[PacketRays];
  int Count;  // rays 0 .. Count - 1 are searched
};

// Ray i of the packet becomes ray.
inline void StoreRay(TRayPacket& packet, int i, const TRay& ray) {
  packet.Ox[i] = ray.Origin.X, packet.Oy[i] = ray.Origin.Y, packet.Oz[i] = ray.Origin.Z;
  packet.Dx[i] = ray.Direction.X, packet.Dy[i] = ray.Direction.Y, packet.Dz[i] = ray.Direction.Z;
}

// The lanes of a packet hold object indices below this, which is why a
// scene holds at most MaxSceneObjects of each kind.
constexpr int ObjectKindShift = 24;
constexpr size_t PacketIndexLimit = size_t{1} << ObjectKindShift;
static_assert(MaxSceneObjects <= PacketIndexLimit);

// The object a ray of a packet meets, as one number: NoObjectKey for none,
// else its kind (SphereKind or CubeKind) above its index. Among hits at one
// distance the smaller key is the one FindNearestHit keeps.
constexpr int32_t NoObjectKey = 0;
constexpr int32_t SphereKind = 1, CubeKind = 2;
constexpr int32_t ObjectKey(int32_t kind, int32_t index) { return kind << ObjectKindShift | index; }
constexpr int32_t KindOfKey(int32_t key) { return key >> ObjectKindShift; }
constexpr int32_t IndexOfKey(int32_t key) { return key & ((int32_t{1} << ObjectKindShift) - 1); }
