// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The bare Java process the tool is compared with.
public final class Hello {
    public static void main(String[] args) {
        System.out.println("Hello");
    }
}
