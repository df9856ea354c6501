#pragma once
// The whole crypto layer: DES, digests, hex, RSA signatures and Base64.

#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/crypto/Random.h"
#include "platform/crypto/Rsa.h"
