// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

/** The operations the test controls can make throw once; the names are the C++ enum's. */
enum Fault {
    KeyStoreGetInstance,
    KeyStoreLoad,
    KeyStoreContainsAlias,
    KeyStoreGetEntry,
    KeyStoreDeleteEntry,
    KeyPairGeneratorGetInstance,
    KeyPairGeneratorInitialize,
    KeyPairGeneratorGenerateKeyPair,
    CipherInit,
    CipherUpdate,
    CipherDoFinal;

    boolean isCipherFault() {
        return this == CipherInit || this == CipherUpdate || this == CipherDoFinal;
    }
}
