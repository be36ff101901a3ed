// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package android.content;

/**
 * Host stand-in for Android's application environment. Code that needs a context only
 * passes it along (for example to a KeyPairGeneratorSpec.Builder), so nothing else is
 * offered.
 */
public abstract class Context {
    protected Context() {
    }
}
