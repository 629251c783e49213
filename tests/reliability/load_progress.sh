# How far a terminal_load run has got, read from the database of the QUORVI_TEST_DB_* variables.
# Source it; scripts bring a fault once a share of the sales is stored.

# stored_sales TAG: how many sales of the load TAG the database holds (0 while it is down).
stored_sales() {
    MYSQL_PWD=$QUORVI_TEST_DB_PASSWORD mariadb --no-defaults -h "$QUORVI_TEST_DB_HOST" \
        -P "$QUORVI_TEST_DB_PORT" -u "$QUORVI_TEST_DB_USER" -N "$QUORVI_TEST_DB_NAME" \
        -e "SELECT COUNT(*) FROM venda WHERE CHAVE LIKE 'LOAD-$1-%'" 2>/dev/null || echo 0
}

# wait_stored TAG N PID: returns once N sales of TAG are stored; fails if PID (the load) ended
# first.
wait_stored() {
    while [ "$(stored_sales "$1")" -lt "$2" ]; do
        kill -0 "$3" 2>/dev/null || return 1
        sleep 0.05
    done
}
