// Prepares the frame job on the main thread: the object groups, the camera's
// screen coordinates and the camera rays' candidates, and the counters.
#include "FrameJob.h"

#include "DepthOfField.h"

void PrepareFrameJob(TFrameJob& job, uint8_t* image, const TSphereArray& spheres, const TCubeArray& cubes,
                     const TCamera& camera) {
  BuildFastScene(job.Scene, spheres, cubes);
  job.Image = image;
  job.Camera = camera;
  job.Basis = CameraBasis(camera);
  for (int x = 0; x < FrameWidth; ++x) job.ScreenXs[x] = ScreenX(job.Basis, x);
  for (int y = 0; y < FrameHeight; ++y) job.ScreenYs[y] = ScreenY(job.Basis, y);
  job.Blur = HasDepthOfField(camera);
  job.NextBand = 0;
  job.RowsDone = 0;
  job.NextBlurRow = 0;
  job.AllRowsTraced = std::chrono::steady_clock::now();
  CullForCamera(job.CameraObjects, job.Scene,
                TCameraScreen{camera.Position, job.Basis, job.ScreenXs, job.ScreenYs, FrameWidth, FrameHeight});
}
