<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>Arcavel::DeleteAllEntriesJobPrivate</name>
    <message>
        <location filename="../android/backend/deleteallentriesjob_android.cpp" line="+37"/>
        <source>Could not open keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Could not remove private key from keystore</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Arcavel::DeletePasswordJobPrivate</name>
    <message>
        <location filename="../android/backend/deletepasswordjob_android.cpp" line="+22"/>
        <source>Could not open keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not remove private key from keystore</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Arcavel::ListEntriesJobPrivate</name>
    <message>
        <location filename="../android/backend/listentriesjob_android.cpp" line="+40"/>
        <source>Could not open keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Could not check the key pairs in the keystore</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Arcavel::PlainTextStore</name>
    <message>
        <location filename="../store/storeoutcome.cpp" line="+88"/>
        <source>The settings object was destroyed while the job was running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-36"/>
        <source>Could not store data in settings: access error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not store data in settings: format error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-11"/>
        <source>Could not delete data from settings: access error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not delete data from settings: format error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Entry not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Could not read data from settings: access error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not read data from settings: format error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Could not use the settings: the settings file is another user&apos;s link in a shared directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Service name not usable for the default settings: it starts with &quot;/&quot; or has a &quot;..&quot; segment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Service name not usable for the default settings: it holds a NUL character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Service name not usable for the default settings: it is empty</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Arcavel::ReadPasswordJobPrivate</name>
    <message>
        <location filename="../android/backend/readpasswordjob_android.cpp" line="+28"/>
        <source>Entry not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not open keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not retrieve private key from keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Could not create decryption cipher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not decrypt data</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Arcavel::SettingsLock</name>
    <message>
        <location filename="../store/storeoutcome.cpp" line="-32"/>
        <source>Could not lock the settings: the lock file is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not lock the settings: the lock file cannot be opened or locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not lock the settings: another process holds the lock file of QSettings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not lock the settings: the lock file of QSettings is not a regular file of this user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-16"/>
        <source>Could not lock the settings: another process holds the lock</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Arcavel::WritePasswordJobPrivate</name>
    <message>
        <location filename="../android/backend/writepasswordjob_android.cpp" line="+30"/>
        <source>The secret is too large: at most 1 MiB (%1 bytes) can be stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Could not open keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Service and key are too long for the keystore of this Android version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Could not create private key generator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not generate new private key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Could not retrieve private key from keystore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Could not create encryption cipher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not encrypt data</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>arcavel</name>
    <message>
        <location filename="../tools/arcavel/secretreader.cpp" line="+160"/>
        <source>Secret: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../tools/arcavel/commandline.cpp" line="+26"/>
        <location line="+84"/>
        <source>--settings needs a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-15"/>
        <source>%1 expects a service and nothing else</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Built with Qt %1, running with Qt %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-156"/>
        <source>unknown option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <location line="+19"/>
        <location line="+23"/>
        <source>expected a command, a service and a key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-29"/>
        <source>--version takes no arguments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+20"/>
        <source>unknown command %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Usage: %1 [--binary] [--settings FILE] [--verbose] write|read|delete SERVICE KEY
       %1 [--settings FILE] [--verbose] [--long] [--check-key-pairs] list SERVICE
       %1 [--settings FILE] [--verbose] [--force] delete-all SERVICE
       %1 --help | --version

  write   store the secret read from standard input under SERVICE and KEY
          (on a terminal it is asked for without echo; otherwise all of
          standard input is taken, less one trailing newline unless --binary
          is given)
  read    print the secret stored under SERVICE and KEY to standard output
          (a text entry followed by a newline unless --binary is given, an
          entry stored with --binary as its bytes alone; an entry that is
          not valid UTF-8 is printed only with --binary)
  delete  remove the secret stored under SERVICE and KEY (no error if
          there is none)
  list    print the key of every entry of SERVICE, one a line, sorted
          (a backslash as \\, a newline as \n, a tab as \t, a carriage
          return as \r, other control characters as \xHH)
  delete-all
          remove every entry of SERVICE (at a terminal it asks first)

Without --settings the encrypted entry is kept in ~/.config/SERVICE.conf
($XDG_CONFIG_HOME/SERVICE.conf), the file in which Qt applications of the
organisation SERVICE keep their settings too: choose another with
--settings.

Options:
  --binary         store or print the bytes exactly as they are
  --settings FILE  keep the encrypted entry in this INI file instead of the
                   settings named after SERVICE
  --long           list: each key, a tab and its kind (text or binary)
  --check-key-pairs
                   list: also ask the key store for each entry&apos;s key pair;
                   with --long a missing one adds a tab and &quot;missing key
                   pair&quot;
  --force          delete-all: do not ask (needed without a terminal)
  --verbose        also show the library&apos;s log (such as the descriptions of
                   Java exceptions) and the Java VM&apos;s own messages on
                   standard error
  -h, --help       show this help
  --version        show the version of the tool, of the Qt it was built
                   with and of the Qt it runs with

Exit status: 0 success, 1 entry not found, 4 access denied, 7 other error,
2 usage error or refused input. On failure the reason is printed to
standard error.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../tools/arcavel/main.cpp" line="+108"/>
        <source>%1 is not a regular file; --settings needs a regular file or the name of a file that does not exist yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>standard input is closed; write takes the secret from standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>standard output is closed; read prints the secret to standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>standard output is closed; list prints the keys to standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>standard input is not a terminal to ask at; delete-all needs --force there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>could not read the secret from standard input; nothing was stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>the secret is not valid UTF-8; use --binary to store it as bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Entry not found: key &quot;%1&quot; of service &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>run again with --verbose to see the Java VM&apos;s messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>could not write the list to standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>the entry is not valid UTF-8 text; use --binary to print its bytes as they are</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>could not write the secret to standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location filename="../tools/arcavel/entrylisting.cpp" line="+53"/>
        <source>Delete %n entries of %1? [y/N] </source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>y</source>
        <extracomment>The answer to &quot;Delete N entries of SERVICE? [y/N]&quot; that means yes, in one letter.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>yes</source>
        <extracomment>The answer to &quot;Delete N entries of SERVICE? [y/N]&quot; that means yes, in one word.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
