#pragma once

// Keeps the launcher's own categories (base::kPrefixoCategorias) reporting info, warnings and
// critical messages whatever QT_LOGGING_RULES, a qtlogging.ini or setFilterRules say: what a
// run did must reach its log. Every other category, Qt's own included, keeps what the filter
// that was installed before decides. Installs the filter once per process; any thread.
void ProtegerCategoriasDoLauncher();
