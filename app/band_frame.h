// A frame drawn in horizontal bands, one thread each, all at once. Each band clears what the
// last frame drew on its rows, draws every particle and paints the prism on its rows only, so
// the picture is the same pixel for pixel in any number of bands. The frame's own thread makes
// the frame's serial steps meanwhile (the particles stepped, the camera turned, the prism's
// random draws) and says when each is done; the bands wait for what they need of them.
// The band count and the cut are the band policy's (app/band_policy.h).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "gfx/damage.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

class BandWorker;

class BandFrame {
 public:
  // What every band of one frame draws from. The particles and the prism are only read.
  struct Work {
    Surface* screen = nullptr;
    const DamageMap* clear = nullptr;  // what to clear before drawing, or nothing
    std::span<const MagicParticle> particles;
    const HeptagonalPrism* prism = nullptr;
  };

  // Makes the bands' threads (one for each band but the first) now, so that no frame allocates
  // for them later.
  BandFrame();
  ~BandFrame();
  BandFrame(BandFrame&&) noexcept;
  BandFrame& operator=(BandFrame&&) noexcept;

  // For a screen of this size: each band's marks (in tiles of `tile`) and prism scratch.
  void reserve(int width, int height, int tile);

  // A frame in `bands` bands cut at `edges` (bands + 1 rows): the other bands are handed to their
  // threads, which clear their rows and then wait for the steps below.
  void start(const Work& work, int bands, std::span<const int> edges);
  // Every particle is stepped: the bands may draw them.
  void particles_stepped();
  // The prism's frame is prepared: the bands may paint it.
  void prism_prepared();
  // Draws the first band on this thread (and any band whose thread could not be had), then waits
  // for the others. Returns the seconds since start.
  double finish();

  // After finish: each band's marks, and when each band began and ended its work, in seconds
  // since start.
  std::span<const DamageMap> drawn() const;
  std::span<const double> started() const;
  std::span<const double> ended() const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  std::vector<std::unique_ptr<BandWorker>> workers_;  // stopped before what they drew from goes
};

}  // namespace kaleidra
