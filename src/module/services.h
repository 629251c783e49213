#pragma once

#include "dataset/types.h"
#include "module/catalogue.h"
#include "module/db/pool.h"
#include "module/password_cipher.h"

namespace quorvi::module {

// What every method shares: the connection pool, the schema's names, the limits on what
// clients send, the cipher of stored passwords.
struct Services {
    db::Pool& pool;
    Catalogue& catalogue;
    dataset::Limits limits;
    const PasswordCipher& passwords;
    bool generic_read_only = false;  // GetGenerico runs queries only, in a read-only transaction
};

}  // namespace quorvi::module
