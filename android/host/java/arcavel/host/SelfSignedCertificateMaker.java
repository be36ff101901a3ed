// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import android.security.KeyPairGeneratorSpec;

import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.ProviderException;
import java.security.cert.X509Certificate;
import java.text.DecimalFormatSymbols;
import java.time.ZoneOffset;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.time.temporal.ChronoUnit;
import java.util.Date;
import java.util.Locale;

import org.bouncycastle.asn1.DERGeneralizedTime;
import org.bouncycastle.asn1.DERUTCTime;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.Time;
import org.bouncycastle.cert.X509CertificateHolder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cert.jcajce.JcaX509v3CertificateBuilder;
import org.bouncycastle.operator.ContentSigner;
import org.bouncycastle.operator.OperatorCreationException;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;

/**
 * The self-signed certificate of a key pair of the host key store, laid out by BouncyCastle.
 * Loaded only through {@link CertificateMaker#get}, beside BouncyCastle's jars.
 */
public final class SelfSignedCertificateMaker implements CertificateMaker {
    private static final DateTimeFormatter CERTIFICATE_TIME =
            DateTimeFormatter.ofPattern("uuuuMMddHHmmss'Z'", Locale.ROOT);

    @Override
    public X509Certificate make(KeyPairGeneratorSpec spec, KeyPair pair, boolean platformTimes) {
        try {
            X500Name subject = X500Name.getInstance(spec.getSubjectDN().getEncoded());
            Time notBefore;
            Time notAfter;
            if (platformTimes) {
                notBefore = platformCertificateTime(spec.getStartDate());
                notAfter = platformCertificateTime(spec.getEndDate());
            } else {
                notBefore = certificateTime(spec.getStartDate());
                notAfter = certificateTime(spec.getEndDate());
            }
            JcaX509v3CertificateBuilder builder = new JcaX509v3CertificateBuilder(subject,
                    spec.getSerialNumber(), notBefore, notAfter, subject, pair.getPublic());
            // Signed through the JDK's providers; BouncyCastle only lays out the certificate.
            ContentSigner signer =
                    new JcaContentSignerBuilder("SHA256withRSA").build(pair.getPrivate());
            X509CertificateHolder holder = builder.build(signer);
            return new JcaX509CertificateConverter().getCertificate(holder);
        } catch (GeneralSecurityException | OperatorCreationException e) {
            throw new ProviderException("cannot make the key pair", e);
        }
    }

    // BouncyCastle's Date constructors format with the default locale: a Buddhist year under
    // th_TH, non-ASCII digits under fa_IR or ar_EG, an era year under ja_JP_JP. Here the
    // instant is written in UTC and Gregorian terms with ASCII digits, as RFC 5280 has it:
    // UTCTime for 1950-2049, GeneralizedTime otherwise, whole seconds.
    private static Time certificateTime(Date date) {
        ZonedDateTime utc =
                date.toInstant().truncatedTo(ChronoUnit.SECONDS).atZone(ZoneOffset.UTC);
        String text = CERTIFICATE_TIME.format(utc);
        int year = utc.getYear();
        if (year >= 1950 && year < 2050) {
            return new Time(new DERUTCTime(text.substring(2)));
        }
        return new Time(new DERGeneralizedTime(text));
    }

    // API 23 and older: the platform's self-signed certificate writes its times with the
    // default locale's digits, which BouncyCastle's DERUTCTime refuses ("invalid date string")
    // when they are not ASCII, as under an Arabic or Persian default locale: key generation
    // fails there (Android issue tracker 37095309; public stack traces through
    // AndroidKeyPairGenerator). Only the digits are modelled, not other calendars.
    private static Time platformCertificateTime(Date date) {
        char zero = DecimalFormatSymbols.getInstance(Locale.getDefault()).getZeroDigit();
        if (zero == '0') {
            return certificateTime(date);
        }
        ZonedDateTime utc =
                date.toInstant().truncatedTo(ChronoUnit.SECONDS).atZone(ZoneOffset.UTC);
        boolean utcTime = utc.getYear() >= 1950 && utc.getYear() < 2050;
        String text = CERTIFICATE_TIME.format(utc).substring(utcTime ? 2 : 0);
        StringBuilder digits = new StringBuilder(text.length());
        for (char c : text.toCharArray()) {
            digits.append(c >= '0' && c <= '9' ? (char) (zero + (c - '0')) : c);
        }
        try {
            return new Time(utcTime ? new DERUTCTime(digits.toString())
                                    : new DERGeneralizedTime(digits.toString()));
        } catch (IllegalArgumentException e) {
            throw new ProviderException(
                    "cannot make the self-signed certificate: " + e.getMessage(), e);
        }
    }
}
