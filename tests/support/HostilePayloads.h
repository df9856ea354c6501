#pragma once
// Small inputs that expand without bound: for tests and benchmarks of the limits
// on what the app reads.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvntest {

// `size` zero bytes, gzip-compressed (64 MiB come to about 64 KB).
std::string gzipOfZeros(std::size_t size);

// A valid black PNG of width x height at one bit per pixel: a few KB on the wire
// however many pixels it has (23000 x 23000 is about 70 KB).
std::string bilevelPng(std::uint32_t width, std::uint32_t height);

// A valid progressive colour JPEG whose scan script sends the DC coefficients in one
// scan, then every AC coefficient of every colour alone, its bits spread over
// `scansPerCoefficient` successive-approximation scans (1-11): 1 + 189 x
// scansPerCoefficient scans in all. Each scan is one more pass over the picture.
std::string progressiveJpeg(std::uint32_t width, std::uint32_t height, int scansPerCoefficient);

}  // namespace kvntest
