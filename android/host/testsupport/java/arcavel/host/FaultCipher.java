// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.Provider;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.interfaces.RSAKey;
import java.security.spec.AlgorithmParameterSpec;

import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.CipherSpi;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.NoSuchPaddingException;
import javax.crypto.ShortBufferException;

/**
 * "RSA/ECB/PKCS1Padding" of the fault provider: the JDK's own cipher, except that an armed
 * cipher fault makes the matching step throw once, and a hold or delay (StepControl) holds or
 * delays it.
 *
 * init throws InvalidKeyException, but only for a routed key (see FaultRoutedKeys): with
 * any other key the JDK would quietly retry with its own cipher and the fault would be
 * spent without effect. update and doFinal throw ProviderException, which
 * CipherOutputStream.close() does not swallow (it swallows the checked failures).
 */
final class FaultCipher extends CipherSpi {
    static final String TRANSFORMATION = "RSA/ECB/PKCS1Padding";

    private final Cipher delegate;

    FaultCipher(Provider jdkProvider) throws NoSuchAlgorithmException {
        try {
            delegate = Cipher.getInstance(TRANSFORMATION, jdkProvider);
        } catch (NoSuchPaddingException e) {
            throw new NoSuchAlgorithmException(TRANSFORMATION + " is missing", e);
        }
    }

    @Override
    protected void engineSetMode(String mode) throws NoSuchAlgorithmException {
        if (!"ECB".equalsIgnoreCase(mode)) {
            throw new NoSuchAlgorithmException("unsupported mode " + mode);
        }
    }

    @Override
    protected void engineSetPadding(String padding) throws NoSuchPaddingException {
        if (!"PKCS1Padding".equalsIgnoreCase(padding)) {
            throw new NoSuchPaddingException("unsupported padding " + padding);
        }
    }

    @Override
    protected int engineGetBlockSize() {
        return delegate.getBlockSize();
    }

    @Override
    protected int engineGetOutputSize(int inputLen) {
        return delegate.getOutputSize(inputLen);
    }

    @Override
    protected byte[] engineGetIV() {
        return delegate.getIV();
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return delegate.getParameters();
    }

    @Override
    protected int engineGetKeySize(Key key) throws InvalidKeyException {
        Key own = FaultRoutedKeys.unwrap(key);
        if (own instanceof RSAKey rsa) {
            return rsa.getModulus().bitLength();
        }
        throw new InvalidKeyException("not an RSA key");
    }

    @Override
    protected void engineInit(int opmode, Key key, SecureRandom random)
            throws InvalidKeyException {
        checkInitFault(key);
        delegate.init(opmode, FaultRoutedKeys.unwrap(key), random);
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameterSpec params,
            SecureRandom random) throws InvalidKeyException, InvalidAlgorithmParameterException {
        checkInitFault(key);
        delegate.init(opmode, FaultRoutedKeys.unwrap(key), params, random);
    }

    @Override
    protected void engineInit(int opmode, Key key, AlgorithmParameters params,
            SecureRandom random) throws InvalidKeyException, InvalidAlgorithmParameterException {
        checkInitFault(key);
        delegate.init(opmode, FaultRoutedKeys.unwrap(key), params, random);
    }

    @Override
    protected byte[] engineUpdate(byte[] input, int inputOffset, int inputLen) {
        checkFault(Fault.CipherUpdate);
        return delegate.update(input, inputOffset, inputLen);
    }

    @Override
    protected int engineUpdate(byte[] input, int inputOffset, int inputLen, byte[] output,
            int outputOffset) throws ShortBufferException {
        checkFault(Fault.CipherUpdate);
        return delegate.update(input, inputOffset, inputLen, output, outputOffset);
    }

    @Override
    protected byte[] engineDoFinal(byte[] input, int inputOffset, int inputLen)
            throws IllegalBlockSizeException, BadPaddingException {
        checkFault(Fault.CipherDoFinal);
        return input == null ? delegate.doFinal() : delegate.doFinal(input, inputOffset, inputLen);
    }

    @Override
    protected int engineDoFinal(byte[] input, int inputOffset, int inputLen, byte[] output,
            int outputOffset)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        checkFault(Fault.CipherDoFinal);
        // Cipher.doFinal(output, offset) arrives here with no input at all.
        if (input == null) {
            return delegate.doFinal(output, outputOffset);
        }
        return delegate.doFinal(input, inputOffset, inputLen, output, outputOffset);
    }

    private static void checkInitFault(Key key) throws InvalidKeyException {
        StepControl.reached(Fault.CipherInit);
        if (FaultRoutedKeys.isRouted(key) && Faults.take(Fault.CipherInit)) {
            throw new InvalidKeyException(Faults.message(Fault.CipherInit));
        }
    }

    private static void checkFault(Fault fault) {
        StepControl.reached(fault);
        if (Faults.take(fault)) {
            throw new ProviderException(Faults.message(fault));
        }
    }
}
