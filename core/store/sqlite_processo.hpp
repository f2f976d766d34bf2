#pragma once

namespace morvik::store {

// Settings SQLite takes once per process, before its first connection opens;
// `main` makes them first. Later calls change nothing.
//
// SQLite's memory statistics are turned off: nothing here reads them, and
// keeping them takes a process-wide lock around every allocation SQLite makes
// (with its small-allocation pool left out of Debian's build, that is several
// per stored row), which the ingestion of a large tree of logs pays on the one
// thread that writes.
void configure_sqlite_process();

}  // namespace morvik::store
