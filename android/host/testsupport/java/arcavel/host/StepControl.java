// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.CountDownLatch;

/**
 * Holds and delays of the provider and cipher steps, for tests and benchmarks: a held step
 * waits on a latch until the test opens it; a delayed step takes that much longer, as on a
 * device whose key store answers slowly. Steps are named like the faults (Fault).
 */
final class StepControl {
    private static final class Gate {
        final CountDownLatch reached = new CountDownLatch(1);
        final CountDownLatch opened = new CountDownLatch(1);
        boolean taken;
    }

    private static final Map<Fault, Gate> gates = new HashMap<>();
    private static volatile int keyGenerationDelayMs;
    private static volatile int callDelayMs;

    private StepControl() {
    }

    /** The next step of that kind waits until release(step). */
    static synchronized void hold(Fault step) {
        Gate old = gates.put(step, new Gate());
        if (old != null) {
            old.opened.countDown();
        }
    }

    /** Returns once a step of that kind waits on the gate hold() set up. */
    static void awaitHeld(Fault step) {
        Gate gate;
        synchronized (StepControl.class) {
            gate = gates.get(step);
        }
        if (gate == null) {
            throw new IllegalStateException("no hold on " + step);
        }
        awaitUninterruptibly(gate.reached);
    }

    /** Opens the gate of step: a step held there goes on, and no later one is held. */
    static synchronized void release(Fault step) {
        Gate gate = gates.remove(step);
        if (gate != null) {
            gate.opened.countDown();
        }
    }

    static void setDelays(int keyGenerationMs, int callMs) {
        keyGenerationDelayMs = keyGenerationMs;
        callDelayMs = callMs;
    }

    /** Opens every gate, lets every awaitHeld() return, and drops the delays. */
    static synchronized void reset() {
        for (Gate gate : gates.values()) {
            gate.opened.countDown();
            gate.reached.countDown();
        }
        gates.clear();
        setDelays(0, 0);
    }

    /** Called by every step that can be held or delayed, before it does its work. */
    static void reached(Fault step) {
        Gate gate;
        synchronized (StepControl.class) {
            gate = gates.get(step);
            if (gate != null && gate.taken) {
                gate = null;
            } else if (gate != null) {
                gate.taken = true;
            }
        }
        if (gate != null) {
            gate.reached.countDown();
            awaitUninterruptibly(gate.opened);
        }
        int delay = step == Fault.KeyPairGeneratorGenerateKeyPair ? keyGenerationDelayMs
                : callDelayMs;
        if (delay > 0) {
            pause(delay);
        }
    }

    private static void pause(int ms) {
        long end = System.nanoTime() + ms * 1_000_000L;
        for (long left = ms * 1_000_000L; left > 0; left = end - System.nanoTime()) {
            try {
                Thread.sleep(left / 1_000_000L, (int) (left % 1_000_000L));
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return;
            }
        }
    }

    private static void awaitUninterruptibly(CountDownLatch latch) {
        boolean interrupted = false;
        while (true) {
            try {
                latch.await();
                break;
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }
}
