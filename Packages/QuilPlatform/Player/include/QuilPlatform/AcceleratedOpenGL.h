#pragma once

#include <QString>

namespace quil::AcceleratedOpenGL {

// Whether this machine may offer OpenGL drawn by a graphics device: a kernel
// render node ("dri/renderD*") or NVIDIA's control device under `devices`.
// Without one only a software rasterizer is left, which the player never
// uses, and making the application's shared OpenGL context at start-up (it
// loads the whole driver) would cost the first window for nothing.
bool mayBeAvailable(const QString &devices = QStringLiteral("/dev"));

} // namespace quil::AcceleratedOpenGL
