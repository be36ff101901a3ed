<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Arcavel::DeleteAllEntriesJobPrivate</name>
    <message>
        <location filename="../android/backend/deleteallentriesjob_android.cpp" line="+37"/>
        <source>Could not open keystore</source>
        <translation>Schlüsselspeicher konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Could not remove private key from keystore</source>
        <translation>Privater Schlüssel konnte nicht aus dem Schlüsselspeicher entfernt werden</translation>
    </message>
</context>
<context>
    <name>Arcavel::DeletePasswordJobPrivate</name>
    <message>
        <location filename="../android/backend/deletepasswordjob_android.cpp" line="+22"/>
        <source>Could not open keystore</source>
        <translation>Schlüsselspeicher konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not remove private key from keystore</source>
        <translation>Privater Schlüssel konnte nicht aus dem Schlüsselspeicher entfernt werden</translation>
    </message>
</context>
<context>
    <name>Arcavel::ListEntriesJobPrivate</name>
    <message>
        <location filename="../android/backend/listentriesjob_android.cpp" line="+40"/>
        <source>Could not open keystore</source>
        <translation>Schlüsselspeicher konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Could not check the key pairs in the keystore</source>
        <translation>Die Schlüsselpaare im Schlüsselspeicher konnten nicht geprüft werden</translation>
    </message>
</context>
<context>
    <name>Arcavel::PlainTextStore</name>
    <message>
        <location filename="../store/storeoutcome.cpp" line="+88"/>
        <source>The settings object was destroyed while the job was running</source>
        <translation>Das Einstellungsobjekt wurde gelöscht, während der Auftrag lief</translation>
    </message>
    <message>
        <location line="-36"/>
        <source>Could not store data in settings: access error</source>
        <translation>Daten konnten nicht in den Einstellungen gespeichert werden: Zugriffsfehler</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not store data in settings: format error</source>
        <translation>Daten konnten nicht in den Einstellungen gespeichert werden: Formatfehler</translation>
    </message>
    <message>
        <location line="-11"/>
        <source>Could not delete data from settings: access error</source>
        <translation>Daten konnten nicht aus den Einstellungen gelöscht werden: Zugriffsfehler</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not delete data from settings: format error</source>
        <translation>Daten konnten nicht aus den Einstellungen gelöscht werden: Formatfehler</translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Entry not found</source>
        <translation>Eintrag nicht gefunden</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Could not read data from settings: access error</source>
        <translation>Daten konnten nicht aus den Einstellungen gelesen werden: Zugriffsfehler</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not read data from settings: format error</source>
        <translation>Daten konnten nicht aus den Einstellungen gelesen werden: Formatfehler</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Could not use the settings: the settings file is another user&apos;s link in a shared directory</source>
        <translation>Einstellungen können nicht verwendet werden: die Einstellungsdatei ist ein Link eines anderen Benutzers in einem gemeinsamen Verzeichnis</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Service name not usable for the default settings: it starts with &quot;/&quot; or has a &quot;..&quot; segment</source>
        <translation>Dienstname für die voreingestellten Einstellungen nicht verwendbar: er beginnt mit &quot;/&quot; oder hat ein Segment &quot;..&quot;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Service name not usable for the default settings: it holds a NUL character</source>
        <translation>Dienstname für die voreingestellten Einstellungen nicht verwendbar: er enthält ein NUL-Zeichen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Service name not usable for the default settings: it is empty</source>
        <translation>Dienstname für die voreingestellten Einstellungen nicht verwendbar: er ist leer</translation>
    </message>
</context>
<context>
    <name>Arcavel::ReadPasswordJobPrivate</name>
    <message>
        <location filename="../android/backend/readpasswordjob_android.cpp" line="+28"/>
        <source>Entry not found</source>
        <translation>Eintrag nicht gefunden</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Could not open keystore</source>
        <translation>Schlüsselspeicher konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not retrieve private key from keystore</source>
        <translation>Privater Schlüssel konnte nicht aus dem Schlüsselspeicher abgerufen werden</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Could not create decryption cipher</source>
        <translation>Chiffre für die Entschlüsselung konnte nicht erstellt werden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not decrypt data</source>
        <translation>Daten konnten nicht entschlüsselt werden</translation>
    </message>
</context>
<context>
    <name>Arcavel::SettingsLock</name>
    <message>
        <location filename="../store/storeoutcome.cpp" line="-32"/>
        <source>Could not lock the settings: the lock file is not a regular file</source>
        <translation>Einstellungen konnten nicht gesperrt werden: die Sperrdatei ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not lock the settings: the lock file cannot be opened or locked</source>
        <translation>Einstellungen konnten nicht gesperrt werden: die Sperrdatei kann nicht geöffnet oder gesperrt werden</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not lock the settings: another process holds the lock file of QSettings</source>
        <translation>Einstellungen konnten nicht gesperrt werden: ein anderer Prozess hält die Sperrdatei von QSettings</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not lock the settings: the lock file of QSettings is not a regular file of this user</source>
        <translation>Einstellungen konnten nicht gesperrt werden: die Sperrdatei von QSettings ist keine gewöhnliche Datei dieses Benutzers</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>Could not lock the settings: another process holds the lock</source>
        <translation>Einstellungen konnten nicht gesperrt werden: ein anderer Prozess hält die Sperre</translation>
    </message>
</context>
<context>
    <name>Arcavel::WritePasswordJobPrivate</name>
    <message>
        <location filename="../android/backend/writepasswordjob_android.cpp" line="+30"/>
        <source>The secret is too large: at most 1 MiB (%1 bytes) can be stored</source>
        <translation>Das Geheimnis ist zu groß: höchstens 1 MiB (%1 Bytes) können gespeichert werden</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Could not open keystore</source>
        <translation>Schlüsselspeicher konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Service and key are too long for the keystore of this Android version</source>
        <translation>Dienst und Schlüssel sind zu lang für den Schlüsselspeicher dieser Android-Version</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Could not create private key generator</source>
        <translation>Generator für private Schlüssel konnte nicht erstellt werden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Could not generate new private key</source>
        <translation>Neuer privater Schlüssel konnte nicht erzeugt werden</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Could not retrieve private key from keystore</source>
        <translation>Privater Schlüssel konnte nicht aus dem Schlüsselspeicher abgerufen werden</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Could not create encryption cipher</source>
        <translation>Chiffre für die Verschlüsselung konnte nicht erstellt werden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not encrypt data</source>
        <translation>Daten konnten nicht verschlüsselt werden</translation>
    </message>
</context>
<context>
    <name>arcavel</name>
    <message>
        <location filename="../tools/arcavel/secretreader.cpp" line="+160"/>
        <source>Secret: </source>
        <translation>Geheimnis: </translation>
    </message>
    <message>
        <location filename="../tools/arcavel/commandline.cpp" line="+26"/>
        <location line="+84"/>
        <source>--settings needs a file name</source>
        <translation>--settings braucht einen Dateinamen</translation>
    </message>
    <message>
        <location line="-15"/>
        <source>%1 expects a service and nothing else</source>
        <translation>%1 erwartet einen Dienst und sonst nichts</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Built with Qt %1, running with Qt %2.</source>
        <translation>Erstellt mit Qt %1, läuft mit Qt %2.</translation>
    </message>
    <message>
        <location line="-156"/>
        <source>unknown option %1</source>
        <translation>unbekannte Option %1</translation>
    </message>
    <message>
        <location line="+35"/>
        <location line="+19"/>
        <location line="+23"/>
        <source>expected a command, a service and a key</source>
        <translation>erwartet werden ein Befehl, ein Dienst und ein Schlüssel</translation>
    </message>
    <message>
        <location line="-29"/>
        <source>--version takes no arguments</source>
        <translation>--version nimmt keine Argumente</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>unknown command %1</source>
        <translation>unbekannter Befehl %1</translation>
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
        <translation>Aufruf: %1 [--binary] [--settings DATEI] [--verbose] write|read|delete DIENST SCHLÜSSEL
       %1 [--settings DATEI] [--verbose] [--long] [--check-key-pairs] list DIENST
       %1 [--settings DATEI] [--verbose] [--force] delete-all DIENST
       %1 --help | --version

  write   das Geheimnis von der Standardeingabe unter DIENST und SCHLÜSSEL
          speichern (an einem Terminal wird ohne Echo danach gefragt; sonst wird
          die ganze Standardeingabe genommen, ohne einen abschließenden
          Zeilenumbruch, außer mit --binary)
  read    das unter DIENST und SCHLÜSSEL gespeicherte Geheimnis auf die
          Standardausgabe schreiben (einen Texteintrag gefolgt von einem
          Zeilenumbruch, außer mit --binary, einen mit --binary gespeicherten
          Eintrag als seine Bytes allein; einen Eintrag, der kein gültiges UTF-8
          ist, nur mit --binary)
  delete  das unter DIENST und SCHLÜSSEL gespeicherte Geheimnis entfernen (kein
          Fehler, wenn es keines gibt)
  list    den Schlüssel jedes Eintrags von DIENST ausgeben, einen je Zeile,
          sortiert (einen Backslash als \\, einen Zeilenumbruch als \n, einen
          Tabulator als \t, einen Wagenrücklauf als \r, andere Steuerzeichen
          als \xHH)
  delete-all
          jeden Eintrag von DIENST entfernen (an einem Terminal wird vorher
          gefragt)

Ohne --settings liegt der verschlüsselte Eintrag in ~/.config/DIENST.conf
($XDG_CONFIG_HOME/DIENST.conf), der Datei, in der auch Qt-Anwendungen der
Organisation DIENST ihre Einstellungen ablegen: eine andere wählt --settings.

Optionen:
  --binary          die Bytes genau so speichern oder ausgeben, wie sie sind
  --settings DATEI  den verschlüsselten Eintrag in dieser INI-Datei statt in den
                    nach DIENST benannten Einstellungen ablegen
  --long            list: jeden Schlüssel, einen Tabulator und seine Art (text
                    oder binary)
  --check-key-pairs
                    list: auch den Schlüsselspeicher nach dem Schlüsselpaar
                    jedes Eintrags fragen; mit --long fügt ein fehlendes einen
                    Tabulator und &quot;missing key pair&quot; an
  --force           delete-all: nicht fragen (ohne Terminal nötig)
  --verbose         auch das Protokoll der Bibliothek (etwa die Beschreibungen
                    von Java-Ausnahmen) und die eigenen Meldungen der Java-VM auf
                    der Standardfehlerausgabe zeigen
  -h, --help        diese Hilfe anzeigen
  --version         die Version des Programms zeigen, des Qt, mit dem es
                    erstellt wurde, und des Qt, mit dem es läuft

Exit-Status: 0 Erfolg, 1 Eintrag nicht gefunden, 4 Zugriff verweigert, 7 anderer
Fehler, 2 Aufruffehler oder abgelehnte Eingabe. Bei einem Fehler steht der Grund
in der Standardfehlerausgabe.

</translation>
    </message>
    <message>
        <location filename="../tools/arcavel/main.cpp" line="+108"/>
        <source>%1 is not a regular file; --settings needs a regular file or the name of a file that does not exist yet</source>
        <translation>%1 ist keine reguläre Datei; --settings braucht eine reguläre Datei oder den Namen einer Datei, die es noch nicht gibt</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>standard input is closed; write takes the secret from standard input</source>
        <translation>die Standardeingabe ist geschlossen; write liest das Geheimnis von der Standardeingabe</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>standard output is closed; read prints the secret to standard output</source>
        <translation>die Standardausgabe ist geschlossen; read gibt das Geheimnis auf der Standardausgabe aus</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>standard output is closed; list prints the keys to standard output</source>
        <translation>die Standardausgabe ist geschlossen; list gibt die Schlüssel auf der Standardausgabe aus</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>standard input is not a terminal to ask at; delete-all needs --force there</source>
        <translation>die Standardeingabe ist kein Terminal, an dem gefragt werden kann; delete-all braucht dort --force</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>could not read the secret from standard input; nothing was stored</source>
        <translation>das Geheimnis konnte nicht von der Standardeingabe gelesen werden; es wurde nichts gespeichert</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>the secret is not valid UTF-8; use --binary to store it as bytes</source>
        <translation>das Geheimnis ist kein gültiges UTF-8; mit --binary wird es als Bytes gespeichert</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Entry not found: key &quot;%1&quot; of service &quot;%2&quot;</source>
        <translation>Eintrag nicht gefunden: Schlüssel &quot;%1&quot; des Dienstes &quot;%2&quot;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>run again with --verbose to see the Java VM&apos;s messages</source>
        <translation>mit --verbose erneut aufrufen, um die Meldungen der Java-VM zu sehen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>could not write the list to standard output</source>
        <translation>die Liste konnte nicht auf die Standardausgabe geschrieben werden</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>the entry is not valid UTF-8 text; use --binary to print its bytes as they are</source>
        <translation>der Eintrag ist kein gültiger UTF-8-Text; mit --binary werden seine Bytes so ausgegeben, wie sie sind</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>could not write the secret to standard output</source>
        <translation>das Geheimnis konnte nicht auf die Standardausgabe geschrieben werden</translation>
    </message>
    <message numerus="yes">
        <location filename="../tools/arcavel/entrylisting.cpp" line="+53"/>
        <source>Delete %n entries of %1? [y/N] </source>
        <translation>
            <numerusform>%n Eintrag von %1 löschen? [j/N] </numerusform>
            <numerusform>%n Einträge von %1 löschen? [j/N] </numerusform>
        </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>y</source>
        <extracomment>The answer to &quot;Delete N entries of SERVICE? [y/N]&quot; that means yes, in one letter.</extracomment>
        <translation>j</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>yes</source>
        <extracomment>The answer to &quot;Delete N entries of SERVICE? [y/N]&quot; that means yes, in one word.</extracomment>
        <translation>ja</translation>
    </message>
</context>
</TS>
