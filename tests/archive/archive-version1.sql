-- SPDX-License-Identifier: GPL-3.0-or-later
-- The archive's tables as the first version of the archive made them ({ID} and {BLOB} are the
-- dialect's row id and byte types). Kept as released, so that the climb from it is tested.
CREATE TABLE schema_version (
 version INTEGER PRIMARY KEY,
 readable_by INTEGER NOT NULL,
 program TEXT NOT NULL,
 applied_utc TEXT NOT NULL);
INSERT INTO schema_version (version, readable_by, program, applied_utc)
 VALUES (1, 1, 'Korvane 2.4.2', '2026-12-01T09:00:00Z');
CREATE TABLE meters (
 id {ID},
 barcode BIGINT NOT NULL UNIQUE);
CREATE TABLE recordings (
 id {ID},
 uid TEXT NOT NULL UNIQUE,
 meter_id BIGINT NOT NULL REFERENCES meters (id),
 kind SMALLINT NOT NULL,
 start_utc TEXT,
 address BIGINT NOT NULL,
 match_key TEXT NOT NULL,
 version INTEGER NOT NULL,
 header {BLOB} NOT NULL,
 data {BLOB} NOT NULL,
 byte_count BIGINT NOT NULL,
 sha256 TEXT NOT NULL,
 end_address BIGINT NOT NULL,
 growing SMALLINT NOT NULL,
 is_public SMALLINT NOT NULL,
 identity TEXT NOT NULL,
 database_id BIGINT NOT NULL,
 hardware_version INTEGER NOT NULL,
 firmware TEXT NOT NULL,
 bootloader TEXT NOT NULL,
 imported_utc TEXT NOT NULL,
 updated_utc TEXT,
 host TEXT NOT NULL,
 os_user TEXT NOT NULL,
 program TEXT NOT NULL,
 UNIQUE (meter_id, kind, address, match_key, version),
 UNIQUE (meter_id, kind, address, match_key, sha256));
