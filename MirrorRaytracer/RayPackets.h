// Packets of rays: up to eight rays that are searched together, one per SIMD
// lane (the searches are declared in FastSearch.h). The renderer queues the
// reflected rays of a tile in packets, so that each bounce of the tile's
// paths is searched a packet at a time.
#pragma once

#include <cstddef>

#include "Intersect.h"

constexpr int PacketRays = 8;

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

// The lanes of a packet hold object indices below this; with larger arrays
// the rays of a packet are searched one by one.
constexpr size_t PacketIndexLimit = size_t{1} << 24;
