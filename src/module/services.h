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
    // The connections of [QuorviConRead] (a replica or another synced node), for the reads
    // that a lagging answer still completes; null when it is not set: everything reads the
    // writer.
    db::Pool* read_pool = nullptr;
};

}  // namespace quorvi::module
