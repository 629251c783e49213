#include "module/db/error.h"

#include <errmsg.h>
#include <mysqld_error.h>

namespace quorvi::db {

bool is_connection_lost(unsigned code) noexcept {
    switch (code) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_COMMANDS_OUT_OF_SYNC:  // the protocol state is unknown: nothing more can be sent
        case CR_SERVER_LOST_EXTENDED:
        case CR_ERR_NET_READ:
        case CR_ERR_NET_WRITE:
        case ER_SERVER_SHUTDOWN:
        case ER_CONNECTION_KILLED:
        case ER_NEW_ABORTING_CONNECTION:
        case ER_NET_PACKET_TOO_LARGE:  // the server closes the connection after this one
        case ER_NET_READ_ERROR:
        case ER_NET_READ_INTERRUPTED:
        case ER_NET_ERROR_ON_WRITE:
        case ER_NET_WRITE_INTERRUPTED:
            return true;
        default:
            return false;
    }
}

}  // namespace quorvi::db
