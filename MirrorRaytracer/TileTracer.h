// Tracing a band of the picture, tile by tile. The paths of a tile's pixels
// advance one bounce at a time: the camera rays are searched in packets of
// neighbours, and the reflected rays of the paths still going are queued,
// PacketRays to a packet, and searched packet by packet, bounce after
// bounce, until no path goes on.
#pragma once

#include <cstdint>

#include "CameraTiles.h"
#include "FrameJob.h"
#include "RayPackets.h"
#include "RayPaths.h"

constexpr int TilePixels = TileColumns * BandRows;

// The reflected rays of a tile still being traced, PacketRays to a packet,
// and the pixel of each.
struct TRayQueue {
  TRayPacket Packets[TilePixels / PacketRays];
  int16_t Pixels[TilePixels];
  int Count;
};

// A worker's lists, kept from frame to frame so that a frame allocates
// nothing once warm.
struct TWorkerScratch {
  TCameraObjects Band;
  TTileObjects Tile;
  TPath Paths[TilePixels];  // of the tile's pixels, row by row
  TRayQueue Queues[2];
  uint64_t Rays;  // searched in this frame
};

// Traces band b of the job's picture into its image and depths; scratch.Rays
// grows by the rays searched.
void TraceBand(TFrameJob& job, TWorkerScratch& scratch, int b);
