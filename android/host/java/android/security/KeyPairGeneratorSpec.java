// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package android.security;

import android.content.Context;

import java.math.BigInteger;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Date;

import javax.security.auth.x500.X500Principal;

/**
 * Host stand-in for the parameters of a key pair made in the "AndroidKeyStore" provider:
 * the alias it is stored under and the subject, serial number and validity of its
 * self-signed certificate. Made only through {@link Builder}; immutable once built.
 */
public final class KeyPairGeneratorSpec implements AlgorithmParameterSpec {
    private final Context context;
    private final String keystoreAlias;
    private final X500Principal subjectDN;
    private final BigInteger serialNumber;
    private final Date startDate;
    private final Date endDate;

    private KeyPairGeneratorSpec(Builder builder) {
        context = builder.context;
        keystoreAlias = builder.alias;
        subjectDN = builder.subject;
        serialNumber = builder.serialNumber;
        startDate = copy(builder.startDate);
        endDate = copy(builder.endDate);
    }

    public Context getContext() {
        return context;
    }

    public String getKeystoreAlias() {
        return keystoreAlias;
    }

    public X500Principal getSubjectDN() {
        return subjectDN;
    }

    public BigInteger getSerialNumber() {
        return serialNumber;
    }

    public Date getStartDate() {
        return copy(startDate);
    }

    public Date getEndDate() {
        return copy(endDate);
    }

    private static Date copy(Date date) {
        return date == null ? null : new Date(date.getTime());
    }

    /** Collects the parameters; every setter rejects null and returns this builder. */
    public static final class Builder {
        private final Context context;
        private String alias;
        private X500Principal subject;
        private BigInteger serialNumber;
        private Date startDate;
        private Date endDate;

        public Builder(Context context) {
            if (context == null) {
                throw new NullPointerException("context == null");
            }
            this.context = context;
        }

        public Builder setAlias(String alias) {
            if (alias == null) {
                throw new NullPointerException("alias == null");
            }
            this.alias = alias;
            return this;
        }

        public Builder setSubject(X500Principal subject) {
            if (subject == null) {
                throw new NullPointerException("subject == null");
            }
            this.subject = subject;
            return this;
        }

        public Builder setSerialNumber(BigInteger serialNumber) {
            if (serialNumber == null) {
                throw new NullPointerException("serialNumber == null");
            }
            this.serialNumber = serialNumber;
            return this;
        }

        public Builder setStartDate(Date startDate) {
            if (startDate == null) {
                throw new NullPointerException("startDate == null");
            }
            this.startDate = copy(startDate);
            return this;
        }

        public Builder setEndDate(Date endDate) {
            if (endDate == null) {
                throw new NullPointerException("endDate == null");
            }
            this.endDate = copy(endDate);
            return this;
        }

        /** The parameters; every one must be set and the validity must not end before it starts. */
        public KeyPairGeneratorSpec build() {
            if (alias == null || alias.isEmpty()) {
                throw new IllegalArgumentException("alias must not be empty");
            }
            if (subject == null) {
                throw new IllegalArgumentException("subject is not set");
            }
            if (serialNumber == null) {
                throw new IllegalArgumentException("serial number is not set");
            }
            if (startDate == null) {
                throw new IllegalArgumentException("start date is not set");
            }
            if (endDate == null) {
                throw new IllegalArgumentException("end date is not set");
            }
            if (endDate.before(startDate)) {
                throw new IllegalArgumentException("end date is before start date");
            }
            return new KeyPairGeneratorSpec(this);
        }
    }
}
