#pragma once

#include <cstdint>

// Inflates a zlib stream, or a gzip stream when `gzip` is set. `inOutSize`
// (optional) gives the first output capacity (0: the input size) and
// receives the produced length. The stream must reach its end: truncated or
// damaged data gives null after a log line. The caller frees the block with
// zyr_free.
uint8_t* zip_decompress(const void* data, uint32_t size, uint32_t* inOutSize, bool gzip);
