// The outline of a dot: a closed circle of unit radius of 29 points,
// clockwise from the top, shared by dot fills and dotted lines.
#pragma once

inline constexpr double kDotOutlineX[29] = {
    0.1,   0.3,   0.52,  0.705, 0.85,   0.95,  0.99,  0.99,   0.95,  0.85,
    0.705, 0.52,  0.3,   0.1,   -0.1,   -0.3,  -0.52, -0.705, -0.85, -0.95,
    -0.99, -0.99, -0.95, -0.85, -0.705, -0.52, -0.3,  -0.1,   0.1};
inline constexpr double kDotOutlineY[29] = {
    0.99,   0.95,  0.85,  0.705, 0.52,  0.3,   0.1,   -0.1,   -0.3,  -0.52,
    -0.705, -0.85, -0.95, -0.99, -0.99, -0.95, -0.85, -0.705, -0.52, -0.3,
    -0.1,   0.1,   0.3,   0.52,  0.705, 0.85,  0.95,  0.99,   0.99};
