// SPDX-License-Identifier: GPL-3.0-or-later
// The media libraries hold no code of their own: their resources live in the object
// file that rcc writes, which is linked straight into every program that uses the
// library (see CMakeLists.txt).
