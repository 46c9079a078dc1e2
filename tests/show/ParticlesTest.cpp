// The particle pool: spawning, removal by moving the last particle, ageing
// and the spheres it writes.
#include <gtest/gtest.h>

#include "ShowTestSupport.h"
#include "show/Particles.h"

namespace {

class ParticleList : public ::testing::Test {
 protected:
  void SetUp() override { ResetParticles(); }
  void TearDown() override { ResetParticles(); }

  // A particle told apart by its birth time.
  static void Spawn(int32_t life, int32_t birthTime = 0) {
    ASSERT_TRUE(SpawnParticle(life, birthTime, MakeVector(0, 0, 0), MakeVector(0, 0, 0), 0, 0, 0));
  }
};

TEST_F(ParticleList, AgeingAnEmptyListDoesNothing) {
  AgeParticles();
  EXPECT_EQ(ParticleCount, 0);
}

// Walking downward ages the particle moved into a hole exactly once.
TEST_F(ParticleList, AgeingRemovesTheExpiredAndAgesEveryOtherOnce) {
  Spawn(1, 100);
  Spawn(5, 200);
  Spawn(1, 300);
  AgeParticles();
  ASSERT_EQ(ParticleCount, 1);
  EXPECT_EQ(Particles[0].Life, 4);
  EXPECT_EQ(Particles[0].BirthTime, 200);
}

struct TRemoveCase {
  int Live;
  int32_t Removed;
  int ExpectedCount;
  int32_t ExpectedBirthTimeInRemovedSlot;  // -1: nothing left to look at
};

TEST_F(ParticleList, RemovingMovesTheLastParticleIntoTheHole) {
  const TRemoveCase cases[] = {
      {1, 0, 0, -1},   // the only particle
      {4, 1, 3, 3},    // slot 3 moves into slot 1
      {4, 3, 3, -1},   // the last slot onto itself
      {2, 0, 1, 1},
  };
  for (const TRemoveCase& c : cases) {
    ResetParticles();
    for (int i = 0; i < c.Live; ++i) Spawn(10, i);
    RemoveParticle(c.Removed);
    EXPECT_EQ(ParticleCount, c.ExpectedCount) << c.Live << " live, removing " << c.Removed;
    if (c.ExpectedBirthTimeInRemovedSlot >= 0) {
      EXPECT_EQ(Particles[c.Removed].BirthTime, c.ExpectedBirthTimeInRemovedSlot);
    }
  }
}

// A spawn into a full pool is refused: the newcomer is dropped and every live
// particle stays as it was.
TEST_F(ParticleList, SpawnIntoAFullPoolIsRefused) {
  for (int i = 0; i < ParticleCapacity; ++i) Spawn(10, i);
  EXPECT_FALSE(SpawnParticle(7, 999, MakeVector(1, 1, 1), MakeVector(1, 1, 1), 1, 1, 1));
  EXPECT_EQ(ParticleCount, ParticleCapacity);
  EXPECT_EQ(Particles[ParticleCapacity - 1].BirthTime, ParticleCapacity - 1);
  EXPECT_EQ(Particles[ParticleCapacity - 1].Life, 10);
}

class ParticleSpheres : public FreshShow {
 protected:
  void SetUp() override {
    FreshShow::SetUp();
    ResetParticles();
  }
};

// Placed at start plus velocity times the age in 500 ms units; tint truncated.
TEST_F(ParticleSpheres, ArePlacedByAgeAndTintedByTruncation) {
  ASSERT_TRUE(SpawnParticle(20, 1000, MakeVector(0, 0, 0), MakeVector(1, -2, 0.5f), 255.9f, 160.2f, 0.0f));
  Spheres[4].Emission = 3.5f;
  Spheres[4].Emissive = true;
  EmitParticleSpheres(4, 2000);
  const TSphere& s = Spheres[4];
  ExpectVectorNear(s.Position, MakeVector(2, -4, 1), 0);
  EXPECT_TRUE(SameColour(s.Colour, MakeColour(255, 160, 0)));
  EXPECT_FLOAT_EQ(s.Radius, 1.125f);
  EXPECT_TRUE(s.Enabled);
  EXPECT_FALSE(s.Emissive);
  EXPECT_EQ(s.Emission, 3.5f);  // left as it was
}

// 1.5·(1 − (1 − Life/40)²): nearly full while young, shrinking ever faster.
TEST_F(ParticleSpheres, ShrinkAsTheirLifeRunsOut) {
  const struct {
    int32_t Life;
    float Radius;
  } cases[] = {{40, 1.5f}, {39, 1.4990625f}, {20, 1.125f}, {1, 0.0740625f}};
  for (const auto& c : cases) {
    ResetParticles();
    ASSERT_TRUE(SpawnParticle(c.Life, 0, MakeVector(0, 0, 0), MakeVector(0, 0, 0), 0, 0, 0));
    EmitParticleSpheres(1, 0);
    EXPECT_NEAR(Spheres[1].Radius, c.Radius, 1e-6f) << "life " << c.Life;
  }
}

}  // namespace
