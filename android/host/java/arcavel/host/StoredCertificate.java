// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.math.BigInteger;
import java.security.GeneralSecurityException;
import java.security.InvalidKeyException;
import java.security.KeyFactory;
import java.security.NoSuchAlgorithmException;
import java.security.NoSuchProviderException;
import java.security.Principal;
import java.security.Provider;
import java.security.PublicKey;
import java.security.SignatureException;
import java.security.cert.CertificateEncodingException;
import java.security.cert.CertificateException;
import java.security.cert.CertificateExpiredException;
import java.security.cert.CertificateFactory;
import java.security.cert.CertificateNotYetValidException;
import java.security.cert.CertificateParsingException;
import java.security.cert.X509Certificate;
import java.security.spec.X509EncodedKeySpec;
import java.util.Collection;
import java.util.Date;
import java.util.List;
import java.util.Set;
import javax.security.auth.x500.X500Principal;

/**
 * An entry's certificate as stored (DER), parsed by the JDK's "X.509" factory only when
 * something beyond its encoding, type and public key is asked for. A read of an entry needs
 * no more (KeyStore.PrivateKeyEntry checks the public key's algorithm), and the first parse
 * of a certificate in a VM sets up the JDK's security event logging, which costs a short-lived
 * VM more than the rest of the look-up.
 *
 * The public key is decoded from the certificate's own SubjectPublicKeyInfo when the entry is
 * read, so a certificate damaged up to there makes a damaged entry, as a full parse would.
 * One damaged further on fails when it is parsed: {@link #parsed()} throws, and every other
 * method but getEncoded, getType, getPublicKey, equals and hashCode throws
 * IllegalStateException.
 */
final class StoredCertificate extends X509Certificate {
    private static final long serialVersionUID = 1L;

    private static final int SEQUENCE = 0x30;
    private static final int VERSION = 0xa0; // [0] EXPLICIT
    private static final int INTEGER = 0x02;

    private final byte[] encoded;
    private final transient PublicKey publicKey;
    private transient volatile X509Certificate parsed;

    private StoredCertificate(byte[] encoded, PublicKey publicKey) {
        this.encoded = encoded;
        this.publicKey = publicKey;
    }

    /**
     * The certificate in der (kept, not copied), with its RSA public key decoded; throws when
     * it has none.
     */
    static StoredCertificate of(byte[] der) throws IOException, GeneralSecurityException {
        X509EncodedKeySpec key = new X509EncodedKeySpec(subjectPublicKeyInfo(der));
        return new StoredCertificate(der, KeyFactory.getInstance("RSA").generatePublic(key));
    }

    /** The certificate as the JDK parses it; throws when it cannot be parsed. */
    X509Certificate parsed() throws CertificateException {
        X509Certificate certificate = parsed;
        if (certificate == null) {
            if (!(CertificateFactory.getInstance("X.509").generateCertificate(
                        new ByteArrayInputStream(encoded)) instanceof X509Certificate x509)) {
                throw new CertificateException("the key entry's certificate is no X.509 one");
            }
            certificate = x509;
            parsed = certificate;
        }
        return certificate;
    }

    private X509Certificate full() {
        try {
            return parsed();
        } catch (CertificateException e) {
            throw new IllegalStateException("the key entry's certificate cannot be parsed", e);
        }
    }

    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL,
    // serialNumber INTEGER, signature, issuer, validity, subject, subjectPublicKeyInfo, ... }, ... }
    private static byte[] subjectPublicKeyInfo(byte[] der) throws IOException {
        int[] at = { 0 };
        int end = enter(der, at, SEQUENCE, der.length);
        if (end != der.length) {
            throw new IOException("trailing bytes after the certificate");
        }
        int tbsEnd = enter(der, at, SEQUENCE, end);
        if (at[0] < tbsEnd && (der[at[0]] & 0xff) == VERSION) {
            skip(der, at, tbsEnd);
        }
        if (at[0] >= tbsEnd || (der[at[0]] & 0xff) != INTEGER) {
            throw new IOException("no serial number in the certificate");
        }
        for (int field = 0; field < 5; ++field) { // serial, signature, issuer, validity, subject
            skip(der, at, tbsEnd);
        }
        int start = at[0];
        if (start >= tbsEnd || (der[start] & 0xff) != SEQUENCE) {
            throw new IOException("no subject public key in the certificate");
        }
        skip(der, at, tbsEnd);
        byte[] info = new byte[at[0] - start];
        System.arraycopy(der, start, info, 0, info.length);
        return info;
    }

    // Reads the header of a value with the given tag at at[0], before limit; leaves at[0] at
    // its contents and returns where it ends.
    private static int enter(byte[] der, int[] at, int tag, int limit) throws IOException {
        if (at[0] >= limit || (der[at[0]] & 0xff) != tag) {
            throw new IOException("unexpected DER tag in the certificate");
        }
        return header(der, at, limit);
    }

    private static void skip(byte[] der, int[] at, int limit) throws IOException {
        at[0] = header(der, at, limit);
    }

    private static int header(byte[] der, int[] at, int limit) throws IOException {
        int i = at[0] + 1;
        if (i >= limit) {
            throw new IOException("truncated certificate");
        }
        int first = der[i++] & 0xff;
        long length;
        if (first < 0x80) {
            length = first;
        } else {
            int count = first & 0x7f;
            if (count == 0 || count > 4 || i + count > limit) {
                throw new IOException("bad DER length in the certificate");
            }
            length = 0;
            for (int k = 0; k < count; ++k) {
                length = (length << 8) | (der[i++] & 0xff);
            }
        }
        if (length > limit - i) {
            throw new IOException("truncated certificate");
        }
        at[0] = i;
        return (int) (i + length);
    }

    @Override
    public byte[] getEncoded() throws CertificateEncodingException {
        return encoded.clone();
    }

    @Override
    public PublicKey getPublicKey() {
        return publicKey;
    }

    // getType(), equals() and hashCode() are Certificate's: "X.509" and the encoding.

    @Override
    public void verify(PublicKey key) throws CertificateException, NoSuchAlgorithmException,
            InvalidKeyException, NoSuchProviderException, SignatureException {
        parsed().verify(key);
    }

    @Override
    public void verify(PublicKey key, String sigProvider) throws CertificateException,
            NoSuchAlgorithmException, InvalidKeyException, NoSuchProviderException,
            SignatureException {
        parsed().verify(key, sigProvider);
    }

    @Override
    public void verify(PublicKey key, Provider sigProvider) throws CertificateException,
            NoSuchAlgorithmException, InvalidKeyException, SignatureException {
        parsed().verify(key, sigProvider);
    }

    @Override
    public String toString() {
        return full().toString();
    }

    @Override
    public void checkValidity() throws CertificateExpiredException,
            CertificateNotYetValidException {
        full().checkValidity();
    }

    @Override
    public void checkValidity(Date date) throws CertificateExpiredException,
            CertificateNotYetValidException {
        full().checkValidity(date);
    }

    @Override
    public int getVersion() {
        return full().getVersion();
    }

    @Override
    public BigInteger getSerialNumber() {
        return full().getSerialNumber();
    }

    @SuppressWarnings("deprecation")
    @Override
    public Principal getIssuerDN() {
        return full().getIssuerDN();
    }

    @Override
    public X500Principal getIssuerX500Principal() {
        return full().getIssuerX500Principal();
    }

    @SuppressWarnings("deprecation")
    @Override
    public Principal getSubjectDN() {
        return full().getSubjectDN();
    }

    @Override
    public X500Principal getSubjectX500Principal() {
        return full().getSubjectX500Principal();
    }

    @Override
    public Date getNotBefore() {
        return full().getNotBefore();
    }

    @Override
    public Date getNotAfter() {
        return full().getNotAfter();
    }

    @Override
    public byte[] getTBSCertificate() throws CertificateEncodingException {
        return full().getTBSCertificate();
    }

    @Override
    public byte[] getSignature() {
        return full().getSignature();
    }

    @Override
    public String getSigAlgName() {
        return full().getSigAlgName();
    }

    @Override
    public String getSigAlgOID() {
        return full().getSigAlgOID();
    }

    @Override
    public byte[] getSigAlgParams() {
        return full().getSigAlgParams();
    }

    @Override
    public boolean[] getIssuerUniqueID() {
        return full().getIssuerUniqueID();
    }

    @Override
    public boolean[] getSubjectUniqueID() {
        return full().getSubjectUniqueID();
    }

    @Override
    public boolean[] getKeyUsage() {
        return full().getKeyUsage();
    }

    @Override
    public List<String> getExtendedKeyUsage() throws CertificateParsingException {
        return full().getExtendedKeyUsage();
    }

    @Override
    public int getBasicConstraints() {
        return full().getBasicConstraints();
    }

    @Override
    public Collection<List<?>> getSubjectAlternativeNames() throws CertificateParsingException {
        return full().getSubjectAlternativeNames();
    }

    @Override
    public Collection<List<?>> getIssuerAlternativeNames() throws CertificateParsingException {
        return full().getIssuerAlternativeNames();
    }

    @Override
    public boolean hasUnsupportedCriticalExtension() {
        return full().hasUnsupportedCriticalExtension();
    }

    @Override
    public Set<String> getCriticalExtensionOIDs() {
        return full().getCriticalExtensionOIDs();
    }

    @Override
    public Set<String> getNonCriticalExtensionOIDs() {
        return full().getNonCriticalExtensionOIDs();
    }

    @Override
    public byte[] getExtensionValue(String oid) {
        return full().getExtensionValue(oid);
    }
}
