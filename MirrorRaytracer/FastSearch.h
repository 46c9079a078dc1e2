// The fast nearest-hit searches: the same hits as FindNearestHit, found in
// the frame's object groups (FastScene.h) or a tile's candidates
// (CameraTiles.h), a packet of rays (RayPackets.h) at a time.
//
// The rays of a packet are searched several at a time, one per SIMD lane:
// reflected rays against the objects of every group whose box some ray of
// the packet enters, from the nearest entry on, camera rays against their
// tile's candidates, nearest first; each search stops at the first group
// that starts beyond the best hit of every ray. The arithmetic of each lane
// is that of IntersectSphere and IntersectCube operation for operation (the
// same IEEE single-precision steps in the same order, true square roots and
// divisions), so every distance equals the reference one bit for bit, and
// each ray's best hit is kept by (distance, spheres before cubes, lower
// index), which is the order FindNearestHit settles ties in. So every ray
// gets the hit FindNearestHit gives it, and the winner's normal and
// reflected ray are those of CubeNormalAt and ReflectedRay. Objects are
// skipped only where no rounding can let them report a hit: spheres whose
// centre lies behind an origin outside them, cubes whose widened bounding
// sphere a ray passes by. Rays of neighbouring pixels take similar paths, so
// the groups one of them needs are mostly the ones the others need too.
#pragma once

#include "CameraTiles.h"
#include "FastScene.h"
#include "RayPackets.h"

// FindNearestHit (over the arrays the scene was built from) for each ray of
// the packet: hits[i] is what it gives for ray i (with Kind None when
// nothing is met). Given `reflected`, ray i of it
// becomes ReflectedRay of ray i and its hit, for every ray that hits
// something; its other rays (up to PacketRays) may be overwritten with
// anything, and its Count is not touched. Given `skies`, skies[i] becomes
// the SkyColour (of the scene's sky) of ray i's direction for every ray that
// meets nothing.
void FindNearestHitsInPacket(const TFastScene& scene, const TRayPacket& packet, THit* hits,
                             TRayPacket* reflected = nullptr, TRGB* skies = nullptr);

// The same search where only the object each ray meets is wanted: keys[i]
// becomes ObjectKey of the kind and index of hits[i] (NoObjectKey when
// nothing is met), and reflected and skies as there. keys must have room
// for PacketRays entries; those past the packet's Count may be overwritten.
// Every scene's indices fit a key: AddSphere and AddCube refuse more than
// MaxSceneObjects of a kind.
void FindNearestObjectsInPacket(const TFastScene& scene, const TRayPacket& packet, int32_t* keys,
                                TRayPacket& reflected, TRGB* skies);

// The camera rays (from position, CameraRayDirection of the basis) through
// the PacketRays columns with screen coordinates screenXs[0 ..] in the row
// with screenY: a full packet.
void CameraRayPacket(const TCameraBasis& basis, TVector3 position, const float* screenXs, float screenY,
                     TRayPacket& packet);

// FindNearestHitsInPacket for camera rays (every ray starting at the camera)
// through pixels of a tile: the same hits, from the tile's candidates only.
void FindNearestHitsInTilePacket(const TFastScene& scene, const TTileObjects& tile, const TRayPacket& packet,
                                 THit* hits, TRayPacket* reflected = nullptr, TRGB* skies = nullptr);

// The instruction set the searches use: the best the processor has. A
// packet is searched sixteen lanes at a time with AVX-512, eight with AVX2,
// four with SSE2. Tests and tools switch between them.
enum class TSimdLevel { Sse2, Avx2, Avx512 };
TSimdLevel CurrentSimdLevel();
// False (and no change) when the processor lacks the level.
bool SelectSimdLevel(TSimdLevel level);
