// Ending a drawing early: a worker's owner asks it to stop (the library is
// going away), and the renderer gives up between blocks of work.
#pragma once

#include <stdexcept>
#include <stop_token>

namespace graphono {

// Thrown by a renderer that was asked to stop; its picture is unfinished and
// must not be handed out.
class DrawingStopped : public std::runtime_error {
  public:
    DrawingStopped() : std::runtime_error("The drawing was stopped") {}
};

// Renderers call this between blocks of work.
inline void ThrowIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw DrawingStopped();
}

}  // namespace graphono
