// Random bytes from the operating system's CSPRNG.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shell::detail {

// Fills `out`; fatal if the system cannot give randomness, since a policy
// nonce must never be predictable.
void random_bytes(std::uint8_t* out, std::size_t size);

}  // namespace shell::detail
