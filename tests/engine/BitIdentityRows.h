#pragma once

// The sound that shipped: what the reference render gives for each of BitIdentityTest's cases. The
// rows were first captured from the straightforward per-sample render before any speed work;
// scripts/bit-identity-rows.sh writes them from the reference render, which gives the same. Any
// change to them is a change of the sound: a faster render has to match them, not replace them.
// The packets come from the derivation, so the rows also hold glibc's single-precision expf and
// powf.

#include "BitIdentityCases.h"

namespace velmor::test {

// The rows between the table's first and last lines are written by scripts/bit-identity-rows.sh.
// clang-format off
constexpr Reference references[] = {
    {"LiveHall44k", 0, 44100.0, false, false,
     0xd191d27d5ece6526u, 0xd21071108e8f78aeu, 0xe1975d26f4edbf3eu,
     -0x1.965d06p-6f, -0x1.44c70ep-3f, -0x1.1e0f22p-5f, 0x1.6d8e74p-12f},
    {"SoftHall44k", 1, 44100.0, false, false,
     0xca62c0ac173dc146u, 0xf9eaba7d1ab90590u, 0x4bad8d01c66643eeu,
     -0x1.965d06p-6f, -0x1.43ee0ap-3f, -0x1.1db9bcp-5f, -0x1.9cc7fcp-7f},
    {"BrightPlate44k", 2, 44100.0, false, false,
     0xb94435460708e0c1u, 0xc5fe42c01f65f881u, 0x9d35bca664cafe6cu,
     -0x1.965d06p-6f, -0x1.49a30ap-3f, -0x1.3045a8p-5f, 0x1.23f232p-5f},
    {"VintageConcert44k", 3, 44100.0, false, false,
     0xfbfe69982b5709d0u, 0x49021b7584a0b011u, 0xdcf3c8b6d510b2b2u,
     -0x1.965d06p-6f, -0x1.3c979ap-3f, -0x1.1ad68cp-5f, -0x1.c85e38p-7f},
    {"Studio5000Hall44k", 4, 44100.0, false, false,
     0xc4ab1db9cc7e9312u, 0x4ca93c79cc3fe9acu, 0xd1904983f3960b19u,
     -0x1.965d06p-6f, -0x1.40ab2ep-3f, -0x1.1c7134p-5f, -0x1.6bb6dap-11f},
    {"LiveHall96k", 0, 96000.0, false, false,
     0xbfb70d53d9daec63u, 0xa42ad297d62aac16u, 0xc59af9f6c5d9b5aau,
     0x1.25ae02p-3f, 0x1.a31486p-4f, 0x1.2664dcp-4f, 0x1.4b5172p-7f},
    {"SoftHall96k", 1, 96000.0, false, false,
     0x899dd40409efe92fu, 0xe87c9ea2c9ce8323u, 0xb4be9cca98a9ca0fu,
     0x1.25ae02p-3f, 0x1.a3c18ap-4f, 0x1.26373ap-4f, 0x1.2964acp-8f},
    {"BrightPlate96k", 2, 96000.0, false, false,
     0x1a570fb095292eb4u, 0x5825b81998645319u, 0x1a89e3b08d81b7c5u,
     0x1.25ae02p-3f, 0x1.9f34c2p-4f, 0x1.26e69ap-4f, -0x1.7bc7a6p-9f},
    {"VintageConcert96k", 3, 96000.0, false, false,
     0xcca936f27121b87cu, 0xf2fc4b01995f8088u, 0xaf25fc089f2fb156u,
     0x1.25ae02p-3f, 0x1.a99b2p-4f, 0x1.24ac46p-4f, 0x1.17f29ap-7f},
    {"Studio5000Hall96k", 4, 96000.0, false, false,
     0x8983db87926a3382u, 0x1aeb7b95da8e5709u, 0x5011a9044ec2d95eu,
     0x1.25ae02p-3f, 0x1.a65b22p-4f, 0x1.2587b2p-4f, 0x1.3b35d8p-7f},
    {"BrightPlate48kOneChannel", 2, 48000.0, true, false,
     0x3acd44577c6e2926u, 0x5f5c4c726d768eb9u, 0xfb1140e74d6cde39u,
     -0x1.965d06p-6f, -0x1.4f169p-3f, 0x1.bd3638p-4f, 0x1.913c4cp-8f},
    {"Studio5000Hall192k", 4, 192000.0, false, false,
     0x141bb6a5d090a99cu, 0x5ddbd947e4bb0ec6u, 0x66d60fef49950a08u,
     0x1.35937cp-4f, 0x1.f9b478p-6f, -0x1.c25104p-4f, -0x1.4d65f2p-6f},
    {"EditedPackets48k", 0, 48000.0, false, true,
     0xbff7f8391836f44bu, 0x95cdec1771f7cb38u, 0x07f75bf02197c15fu,
     -0x1.a259a8p-7f, -0x1.5bddfap-3f, -0x1.5ba5b2p-5f, 0x1.41c686p-6f},
};
// clang-format on

} // namespace velmor::test
