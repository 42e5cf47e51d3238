/*
 * Gives a test an old store to open: one SQL script that builds it in an empty database through
 * plain SQLite, and the path under which the registry calls then find its deepest key.
 */
#pragma once
// An HKEY_LOCAL_MACHINE store as the earlier version of the registry left it (layout 1, WAL):
// Software\Vantrelle\Pellix\1.0\postable with "zipcode" 13 and "stName" "NHK".

namespace registrytest {

// The journal mode comes before BEGIN because SQLite cannot switch to WAL inside a transaction.
// Each key names its parent's id, so 6 leads back through 5, 4, 3 and 2 to the root, 1. The data
// x'0d000000' is 13 with the low byte first.
inline constexpr const char* earlierStore = R"sql(
PRAGMA journal_mode=WAL;
BEGIN;
CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, name BLOB NOT NULL, fold BLOB NOT NULL);
CREATE UNIQUE INDEX keys_by_parent ON keys(parent, fold);
CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,
                  type INTEGER NOT NULL, data BLOB NOT NULL);
CREATE UNIQUE INDEX vals_by_key ON vals(key, fold);
INSERT INTO keys VALUES(1, NULL, x'', x'');
INSERT INTO keys VALUES(2, 1, CAST('Software' AS BLOB), CAST('SOFTWARE' AS BLOB));
INSERT INTO keys VALUES(3, 2, CAST('Vantrelle' AS BLOB), CAST('VANTRELLE' AS BLOB));
INSERT INTO keys VALUES(4, 3, CAST('Pellix' AS BLOB), CAST('PELLIX' AS BLOB));
INSERT INTO keys VALUES(5, 4, CAST('1.0' AS BLOB), CAST('1.0' AS BLOB));
INSERT INTO keys VALUES(6, 5, CAST('postable' AS BLOB), CAST('POSTABLE' AS BLOB));
INSERT INTO vals VALUES(1, 6, CAST('zipcode' AS BLOB), CAST('ZIPCODE' AS BLOB), 4, x'0d000000');
INSERT INTO vals VALUES(2, 6, CAST('stName' AS BLOB), CAST('STNAME' AS BLOB), 1, CAST('NHK' AS BLOB));
PRAGMA user_version=1;
COMMIT;
)sql";

// Must spell the names of rows 2 to 6 in order; the root row has no part in it.
inline constexpr const char* earlierKey = "Software\\Vantrelle\\Pellix\\1.0\\postable";

}  // namespace registrytest
