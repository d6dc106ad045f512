// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// Loads Qt's own Japanese texts (file dialogs, standard buttons) whatever the system locale,
// so that nothing Qt draws for us is in English. Once per process; a missing file is no error.
void InstallQtTranslations();

}  // namespace fantaro
