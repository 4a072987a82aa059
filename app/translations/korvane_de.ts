<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Archive</name>
    <message>
        <source>No survey report written</source>
        <translation>Kein Messbericht gespeichert</translation>
    </message>
    <message>
        <source>Meter&apos;s index</source>
        <translation>Liste des Messgeräts</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Search site, operator, note, meter</source>
        <translation>Ort, Techniker, Notiz, Gerät suchen</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>All shown</source>
        <translation>Alle angezeigten</translation>
    </message>
    <message>
        <source>Choose all recordings shown</source>
        <translation>Alle angezeigten Aufzeichnungen auswählen</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Choose no recording</source>
        <translation>Keine Aufzeichnung auswählen</translation>
    </message>
    <message>
        <source>Survey report (%1)</source>
        <translation>Messbericht (%1)</translation>
    </message>
    <message>
        <source>Save the survey report of the chosen recordings</source>
        <translation>Messbericht der ausgewählten Aufzeichnungen speichern</translation>
    </message>
    <message>
        <source>Meter name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Calibrated (yyyy-MM-dd)</source>
        <translation>Kalibriert (JJJJ-MM-TT)</translation>
    </message>
    <message>
        <source>Choose day</source>
        <translation>Tag auswählen</translation>
    </message>
    <message>
        <source>Choose every recording of this day</source>
        <translation>Alle Aufzeichnungen dieses Tages auswählen</translation>
    </message>
    <message>
        <source>Show the recording of %1</source>
        <translation>Aufzeichnung von %1 anzeigen</translation>
    </message>
    <message>
        <source>Choose for the survey report</source>
        <translation>Für den Messbericht auswählen</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Messort</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Messtechniker</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Choose site</source>
        <translation>Messort auswählen</translation>
    </message>
    <message>
        <source>Choose every recording of this site</source>
        <translation>Alle Aufzeichnungen dieses Messorts auswählen</translation>
    </message>
    <message>
        <source>Meter %1 · recording %2</source>
        <translation>Messgerät %1 · Aufzeichnung %2</translation>
    </message>
    <message>
        <source>Nothing Selected</source>
        <translation>Nichts ausgewählt</translation>
    </message>
    <message>
        <source>The archive is empty</source>
        <translation>Das Archiv ist leer</translation>
    </message>
    <message>
        <source>Archived recordings</source>
        <translation>Archivierte Aufzeichnungen</translation>
    </message>
    <message>
        <source>A survey report of %1 recordings takes a while; the window stays usable meanwhile.</source>
        <translation>Ein Messbericht über %1 Aufzeichnungen dauert eine Weile; das Fenster bleibt währenddessen bedienbar.</translation>
    </message>
    <message>
        <source>Write it</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ArchiveBrowser</name>
    <message>
        <source>The archive&apos;s location cannot be used: %1</source>
        <translation>Der Speicherort des Archivs ist nicht verwendbar: %1</translation>
    </message>
    <message>
        <source>%1 is not a date: write it as 2026-06-30</source>
        <translation>%1 ist kein Datum: Schreiben Sie es als 2026-06-30</translation>
    </message>
    <message>
        <source>No field recording is chosen: the survey report needs at least one.</source>
        <translation>Keine Feldaufzeichnung ausgewählt: Der Messbericht braucht mindestens eine.</translation>
    </message>
    <message>
        <source>%1 of %2 recordings</source>
        <translation>%1 von %2 Aufzeichnungen</translation>
    </message>
    <message>
        <source>1 recording</source>
        <translation>1 Aufzeichnung</translation>
    </message>
    <message>
        <source>%1 recordings</source>
        <translation>%1 Aufzeichnungen</translation>
    </message>
    <message>
        <source>A survey report is being written already.</source>
        <translation>Es wird bereits ein Messbericht erstellt.</translation>
    </message>
</context>
<context>
    <name>ArchiveKeeper</name>
    <message>
        <source>the meter&apos;s index is not complete</source>
        <translation>die Liste des Messgeräts ist unvollständig</translation>
    </message>
    <message>
        <source>the meter went away</source>
        <translation>das Messgerät wurde getrennt</translation>
    </message>
    <message>
        <source>archiving was cancelled</source>
        <translation>die Archivierung wurde abgebrochen</translation>
    </message>
    <message>
        <source>the meter is not connected</source>
        <translation>das Messgerät ist nicht verbunden</translation>
    </message>
    <message>
        <source>1 recording is still not in the archive</source>
        <translation>1 Aufzeichnung ist noch nicht im Archiv</translation>
    </message>
    <message>
        <source>%1 recordings are still not in the archive</source>
        <translation>%1 Aufzeichnungen sind noch nicht im Archiv</translation>
    </message>
    <message>
        <source>Not archived: %1</source>
        <translation>Nicht archiviert: %1</translation>
    </message>
    <message>
        <source>1 recording is not in the archive</source>
        <translation>1 Aufzeichnung ist nicht im Archiv</translation>
    </message>
    <message>
        <source>%1 recordings are not in the archive</source>
        <translation>%1 Aufzeichnungen sind nicht im Archiv</translation>
    </message>
    <message>
        <source>1 recording has readings that are not in the archive</source>
        <translation>1 Aufzeichnung hat Messwerte, die nicht im Archiv sind</translation>
    </message>
    <message>
        <source>%1 recordings have readings that are not in the archive</source>
        <translation>%1 Aufzeichnungen haben Messwerte, die nicht im Archiv sind</translation>
    </message>
</context>
<context>
    <name>ArchiveLine</name>
    <message>
        <source>Archiving %1 of %2 …</source>
        <translation>Wird archiviert: %1 von %2 …</translation>
    </message>
    <message>
        <source>Archiving</source>
        <translation>Archivierung</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Ausblenden</translation>
    </message>
</context>
<context>
    <name>ArchiveRows</name>
    <message>
        <source>Without a valid time</source>
        <translation>Ohne gültige Zeit</translation>
    </message>
    <message>
        <source>dddd, dd-MM-yyyy</source>
        <comment>day heading in the archive</comment>
        <translation>dddd, dd.MM.yyyy</translation>
    </message>
</context>
<context>
    <name>ArchiveSettings</name>
    <message>
        <source>The server&apos;s address is incomplete: %1.</source>
        <translation>Die Adresse des Servers ist unvollständig: %1.</translation>
    </message>
    <message>
        <source>The logo %1 cannot be read: %2.</source>
        <translation>Das Logo %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>This location cannot be used: %1.</source>
        <translation>Dieser Speicherort ist nicht verwendbar: %1.</translation>
    </message>
    <message>
        <source>The server asks for a password.</source>
        <translation>Der Server verlangt ein Passwort.</translation>
    </message>
    <message>
        <source>The server did not accept the password.</source>
        <translation>Der Server hat das Passwort nicht angenommen.</translation>
    </message>
    <message>
        <source>The archive cannot be opened: %1.</source>
        <translation>Das Archiv lässt sich nicht öffnen: %1.</translation>
    </message>
    <message>
        <source>Cannot read the logo %1: %2</source>
        <translation>Das Logo %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Choose the archive&apos;s file.</source>
        <translation>Wählen Sie die Archivdatei aus.</translation>
    </message>
    <message>
        <source>the port is not a number from 1 to 65535</source>
        <translation>der Port ist keine Zahl von 1 bis 65535</translation>
    </message>
</context>
<context>
    <name>Calibration</name>
    <message>
        <source>Calibration due since %1</source>
        <translation>Kalibrierung fällig seit %1</translation>
    </message>
</context>
<context>
    <name>ChartSpan</name>
    <message>
        <source>Span %1 – %2    Δt %3    Peak %4    Mean %5    Highest 6-min average %6    Above the limit %7</source>
        <translation>Abschnitt %1 – %2    Δt %3    Spitze %4    Mittel %5    Höchstes 6-Min.-Mittel %6    Über dem Grenzwert %7</translation>
    </message>
</context>
<context>
    <name>ChooseMeter</name>
    <message>
        <source>Choose a Meter</source>
        <translation>Messgerät auswählen</translation>
    </message>
    <message>
        <source>Meter %1 is not attached. Which one shall Korvane use?</source>
        <translation>Messgerät %1 ist nicht angeschlossen. Welches soll Korvane verwenden?</translation>
    </message>
    <message>
        <source>Several meters are attached. Which one shall Korvane use?</source>
        <translation>Mehrere Messgeräte sind angeschlossen. Welches soll Korvane verwenden?</translation>
    </message>
    <message>
        <source>In use by another program</source>
        <translation>Von einem anderen Programm verwendet</translation>
    </message>
    <message>
        <source>Not identified</source>
        <translation>Nicht erkannt</translation>
    </message>
    <message>
        <source>Meter %1, %2</source>
        <translation>Messgerät %1, %2</translation>
    </message>
    <message>
        <source>Meter %1</source>
        <translation>Messgerät %1</translation>
    </message>
</context>
<context>
    <name>ClearDevice</name>
    <message>
        <source>Erase Device</source>
        <translation>Messgerät löschen</translation>
    </message>
    <message>
        <source>Erasing your device will remove any recorded field data and voice notes.
This action cannot be undone and all data will be permanently lost.</source>
        <translation>Beim Löschen werden alle Feldaufzeichnungen und Sprachnotizen im Messgerät entfernt.
Dieser Vorgang kann nicht rückgängig gemacht werden; alle Daten gehen unwiderruflich verloren.</translation>
    </message>
    <message>
        <source>Instructions</source>
        <translation>Anleitung</translation>
    </message>
    <message>
        <source>1. Click the Erase Device button and wait for the &apos;Not Connected&apos; message.</source>
        <translation>1. Klicken Sie auf „Messgerät löschen“ und warten Sie auf die Meldung „Nicht verbunden“.</translation>
    </message>
    <message>
        <source>2. Disconnect the device from your computer and wait for the status lights to come on.</source>
        <translation>2. Trennen Sie das Messgerät vom Computer und warten Sie, bis die Statusleuchten angehen.</translation>
    </message>
    <message>
        <source>3. Press the power button, you will hear a beep and the device lights will turn off.</source>
        <translation>3. Drücken Sie die Ein-/Aus-Taste: Es piept, und die Leuchten des Messgeräts gehen aus.</translation>
    </message>
    <message>
        <source>4. Connect the device to your computer again to confirm that the data has been removed.</source>
        <translation>4. Schließen Sie das Messgerät wieder an, um zu prüfen, dass die Daten entfernt wurden.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Nothing was erased: %1</source>
        <translation>Es wurde nichts gelöscht: %1</translation>
    </message>
    <message>
        <source>Archive, then erase</source>
        <translation>Archivieren, dann löschen</translation>
    </message>
</context>
<context>
    <name>Data_Audio</name>
    <message>
        <source>Playing</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern als</translation>
    </message>
    <message>
        <source>No Audio Device</source>
        <translation>Kein Audiogerät</translation>
    </message>
    <message>
        <source>Please make sure you have a set of speakers connected</source>
        <translation>Bitte prüfen Sie, ob Lautsprecher angeschlossen sind</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Loading Audio</source>
        <translation>Sprachnotiz wird geladen</translation>
    </message>
    <message>
        <source>This may take some time, please be patient.</source>
        <translation>Das kann eine Weile dauern, bitte haben Sie etwas Geduld.</translation>
    </message>
    <message>
        <source>Play Audio</source>
        <translation>Sprachnotiz abspielen</translation>
    </message>
    <message>
        <source>Click the play button to start listening</source>
        <translation>Klicken Sie auf die Wiedergabetaste, um die Sprachnotiz anzuhören</translation>
    </message>
    <message>
        <source>Playing Audio</source>
        <translation>Sprachnotiz wird abgespielt</translation>
    </message>
    <message>
        <source>Click the stop button to stop listening</source>
        <translation>Klicken Sie auf die Stopptaste, um die Wiedergabe zu beenden</translation>
    </message>
    <message>
        <source>Save as WAV</source>
        <translation>Als WAV speichern</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>Open the field recording at this moment</source>
        <translation>Die Feldaufzeichnung an dieser Stelle öffnen</translation>
    </message>
    <message>
        <source>Played</source>
        <translation>Abgespielt</translation>
    </message>
</context>
<context>
    <name>Data_Field</name>
    <message>
        <source>Exposure</source>
        <translation>Exposition</translation>
    </message>
    <message>
        <source>E-Field</source>
        <translation>E-Feld</translation>
    </message>
    <message>
        <source>H-Field</source>
        <translation>H-Feld</translation>
    </message>
    <message>
        <source>Percentage of Public exposure limit</source>
        <translation>Prozent des Grenzwerts für die Allgemeinbevölkerung</translation>
    </message>
    <message>
        <source>Percentage of Occupational exposure limit</source>
        <translation>Prozent des Grenzwerts für beruflich Exponierte</translation>
    </message>
    <message>
        <source>Copy as</source>
        <translation>Kopieren als</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern als</translation>
    </message>
    <message>
        <source>Loading %1 %</source>
        <translation>Wird geladen: %1 %</translation>
    </message>
    <message>
        <source>Show exposure</source>
        <translation>Exposition anzeigen</translation>
    </message>
    <message>
        <source>Show E-field and H-field</source>
        <translation>E-Feld und H-Feld anzeigen</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Show scales</source>
        <translation>Skalen anzeigen</translation>
    </message>
    <message>
        <source>Playing voice note</source>
        <translation>Sprachnotiz wird abgespielt</translation>
    </message>
    <message>
        <source>Copy as TSV</source>
        <translation>Als TSV kopieren</translation>
    </message>
    <message>
        <source>Copy as CSV</source>
        <translation>Als CSV kopieren</translation>
    </message>
    <message>
        <source>Save as PDF</source>
        <translation>Als PDF speichern</translation>
    </message>
    <message>
        <source>E-field and H-field against time</source>
        <translation>E-Feld und H-Feld über der Zeit</translation>
    </message>
    <message>
        <source>Exposure against time</source>
        <translation>Exposition über der Zeit</translation>
    </message>
    <message>
        <source>Fit the scale to the readings</source>
        <translation>Skala an die Messwerte anpassen</translation>
    </message>
    <message>
        <source>Zoom to span</source>
        <translation>Auf Abschnitt zoomen</translation>
    </message>
    <message>
        <source>Copy span as</source>
        <translation>Abschnitt kopieren als</translation>
    </message>
    <message>
        <source>Copy span as TSV</source>
        <translation>Abschnitt als TSV kopieren</translation>
    </message>
    <message>
        <source>Copy span as CSV</source>
        <translation>Abschnitt als CSV kopieren</translation>
    </message>
    <message>
        <source>Save span as PDF</source>
        <translation>Abschnitt als PDF speichern</translation>
    </message>
    <message>
        <source>Clear span</source>
        <translation>Abschnitt aufheben</translation>
    </message>
    <message>
        <source>Drag to pan, Shift+drag to mark a span</source>
        <translation>Ziehen verschiebt, Umschalt+Ziehen markiert einen Abschnitt</translation>
    </message>
</context>
<context>
    <name>Data_Nothing</name>
    <message>
        <source>Nothing Selected</source>
        <translation>Nichts ausgewählt</translation>
    </message>
    <message>
        <source>Please select an item from the index on the left to view its data</source>
        <translation>Bitte wählen Sie links in der Liste eine Aufzeichnung aus, um ihre Daten anzuzeigen</translation>
    </message>
</context>
<context>
    <name>Diagnostics</name>
    <message>
        <source>Device Diagnostics</source>
        <translation>Gerätediagnose</translation>
    </message>
    <message>
        <source>This information is useful for diagnosing problems with your device.</source>
        <translation>Diese Angaben helfen, Probleme mit Ihrem Messgerät zu erkennen.</translation>
    </message>
    <message>
        <source>Barcode</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>Datenbank</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>Batterie</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Speicher</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Freigegeben</translation>
    </message>
    <message>
        <source>Asking the meter…</source>
        <translation>Messgerät wird abgefragt…</translation>
    </message>
    <message>
        <source>No answer from the meter</source>
        <translation>Keine Antwort vom Messgerät</translation>
    </message>
    <message>
        <source>Copy to Clipboard</source>
        <translation>In die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Copied to Clipboard</source>
        <translation>In die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>FieldReport</name>
    <message>
        <source>Field recording of %1</source>
        <translation>Feldaufzeichnung vom %1</translation>
    </message>
    <message>
        <source>Field recording without a time stamp</source>
        <translation>Feldaufzeichnung ohne Zeitstempel</translation>
    </message>
    <message>
        <source>no time stamp</source>
        <translation>kein Zeitstempel</translation>
    </message>
    <message>
        <source>Field recording report</source>
        <translation>Bericht zur Feldaufzeichnung</translation>
    </message>
    <message>
        <source>Meter barcode</source>
        <translation>Barcode des Messgeräts</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Firmware-Version</translation>
    </message>
    <message>
        <source>Meter name</source>
        <translation>Name des Messgeräts</translation>
    </message>
    <message>
        <source>Calibrated</source>
        <translation>Kalibriert</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Messort</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Messtechniker</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Limit basis</source>
        <translation>Bezugsgrenzwert</translation>
    </message>
    <message>
        <source>Public exposure limit</source>
        <translation>Grenzwert für die Allgemeinbevölkerung</translation>
    </message>
    <message>
        <source>Occupational exposure limit</source>
        <translation>Grenzwert für beruflich Exponierte</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Values in percent of the limit; times in local time.</source>
        <translation>Werte in Prozent des Grenzwerts; Zeiten in Ortszeit.</translation>
    </message>
    <message>
        <source>Values in percent of the limit.</source>
        <translation>Werte in Prozent des Grenzwerts.</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Peak exposure</source>
        <translation>Höchste Exposition</translation>
    </message>
    <message>
        <source>Peak E-Field</source>
        <translation>Höchste E-Feldstärke</translation>
    </message>
    <message>
        <source>Peak H-Field</source>
        <translation>Höchste H-Feldstärke</translation>
    </message>
    <message>
        <source>Mean exposure (time-weighted)</source>
        <translation>Mittlere Exposition (zeitgewichtet)</translation>
    </message>
    <message>
        <source>Highest six-minute average</source>
        <translation>Höchster Sechs-Minuten-Mittelwert</translation>
    </message>
    <message>
        <source>Time above the limit</source>
        <translation>Zeit über dem Grenzwert</translation>
    </message>
    <message>
        <source>Time per alarm state</source>
        <translation>Zeit je Alarmstufe</translation>
    </message>
    <message>
        <source>%1 % of the time</source>
        <translation>%1 % der Zeit</translation>
    </message>
    <message>
        <source>State %1 (%2)</source>
        <translation>Stufe %1 (%2)</translation>
    </message>
    <message>
        <source>Exposure over the whole recording</source>
        <translation>Exposition über die gesamte Aufzeichnung</translation>
    </message>
    <message>
        <source>Percent of the limit against %1; the red line is the limit (100 %).</source>
        <translation>Prozent des Grenzwerts über %1; die rote Linie ist der Grenzwert (100 %).</translation>
    </message>
    <message>
        <source>local time</source>
        <translation>der Ortszeit</translation>
    </message>
    <message>
        <source>the seconds since the recording began</source>
        <translation>den Sekunden seit Beginn der Aufzeichnung</translation>
    </message>
    <message>
        <source>The recording holds no readings.</source>
        <translation>Die Aufzeichnung enthält keine Messwerte.</translation>
    </message>
    <message>
        <source>Span of the recording of %1</source>
        <translation>Abschnitt der Aufzeichnung vom %1</translation>
    </message>
    <message>
        <source>Span of a recording without a time stamp</source>
        <translation>Abschnitt einer Aufzeichnung ohne Zeitstempel</translation>
    </message>
    <message>
        <source>Exposure over the span</source>
        <translation>Exposition über den Abschnitt</translation>
    </message>
    <message>
        <source>Calibration due since %1</source>
        <translation>Kalibrierung fällig seit %1</translation>
    </message>
</context>
<context>
    <name>FieldStatisticsSummary</name>
    <message>
        <source>No readings</source>
        <translation>Keine Messwerte</translation>
    </message>
    <message>
        <source>Peak %1 at %2    Mean %3    Highest 6-min average %4    Above the limit %5    Duration %6</source>
        <translation>Spitze %1 um %2    Mittel %3    Höchstes 6-Min.-Mittel %4    Über dem Grenzwert %5    Dauer %6</translation>
    </message>
</context>
<context>
    <name>HidapiTransport</name>
    <message>
        <source>The meter is in use by another program.</source>
        <translation>Das Messgerät wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>A meter is attached, but it cannot be opened (%1): unplug it and plug it in again.</source>
        <translation>Ein Messgerät ist angeschlossen, lässt sich aber nicht öffnen (%1): Trennen Sie es und schließen Sie es wieder an.</translation>
    </message>
</context>
<context>
    <name>Index</name>
    <message>
        <source>Recordings</source>
        <translation>Aufzeichnungen</translation>
    </message>
    <message>
        <source>In the archive</source>
        <translation>Im Archiv</translation>
    </message>
    <message>
        <source>Earlier</source>
        <translation>Früher</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
</context>
<context>
    <name>LimitBasis</name>
    <message>
        <source>below %1 %</source>
        <translation>unter %1 %</translation>
    </message>
    <message>
        <source>%1 % and above</source>
        <translation>ab %1 %</translation>
    </message>
    <message>
        <source>%1 % to below %2 %</source>
        <translation>%1 % bis unter %2 %</translation>
    </message>
</context>
<context>
    <name>ListGroup</name>
    <message>
        <source>dd-MM-yyyy</source>
        <extracomment>The day heading the index&apos;s rows, as a Qt date format</extracomment>
        <translation>dd.MM.yyyy</translation>
    </message>
</context>
<context>
    <name>LoadingIndex</name>
    <message>
        <source>Loading Index</source>
        <translation>Liste wird geladen</translation>
    </message>
    <message>
        <source>This may take some time, please be patient</source>
        <translation>Das kann eine Weile dauern, bitte haben Sie etwas Geduld</translation>
    </message>
</context>
<context>
    <name>MeterContents</name>
    <message>
        <source>Erased: the meter is empty</source>
        <translation>Gelöscht: das Messgerät ist leer</translation>
    </message>
    <message>
        <source>The meter holds no recordings</source>
        <translation>Das Messgerät enthält keine Aufzeichnungen</translation>
    </message>
</context>
<context>
    <name>NoHeaders</name>
    <message>
        <source>Device Malfunctioning</source>
        <translation>Störung des Messgeräts</translation>
    </message>
    <message>
        <source>Your device did not respond in an expected manner which generally indicates that it is malfunctioning.</source>
        <translation>Ihr Messgerät hat nicht wie erwartet geantwortet; das deutet in der Regel auf eine Störung hin.</translation>
    </message>
    <message>
        <source>Troubleshooting</source>
        <translation>Fehlerbehebung</translation>
    </message>
    <message>
        <source>1. Attempt to restart the device to determine whether that solves the problem.</source>
        <translation>1. Starten Sie das Messgerät neu und prüfen Sie, ob das Problem damit behoben ist.</translation>
    </message>
    <message>
        <source>2. Connect the device to a different computer, or different USB port on your computer.</source>
        <translation>2. Schließen Sie das Messgerät an einen anderen Computer oder einen anderen USB-Anschluss an.</translation>
    </message>
    <message>
        <source>3. Replace the device&apos;s batteries if any of the above methods solve the problem.</source>
        <translation>3. Ersetzen Sie die Batterien des Messgeräts, falls einer der obigen Schritte das Problem behebt.</translation>
    </message>
    <message>
        <source>4. Contact us for assistance if none of the above methods solve the problem.</source>
        <translation>4. Wenden Sie sich an uns, wenn keiner der obigen Schritte das Problem behebt.</translation>
    </message>
    <message>
        <source>Restart Device</source>
        <translation>Messgerät neu starten</translation>
    </message>
</context>
<context>
    <name>NotConnected</name>
    <message>
        <source>Not Connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Please connect a Korvane device to your computer</source>
        <translation>Bitte schließen Sie ein Korvane-Messgerät an Ihren Computer an</translation>
    </message>
    <message>
        <source>Open archive</source>
        <translation>Archiv öffnen</translation>
    </message>
</context>
<context>
    <name>ReadingReadout</name>
    <message>
        <source>%1  E-Field %2  H-Field %3</source>
        <translation>%1  E-Feld %2  H-Feld %3</translation>
    </message>
    <message>
        <source>%1  Exposure %2</source>
        <translation>%1  Exposition %2</translation>
    </message>
</context>
<context>
    <name>RecordingDescription</name>
    <message>
        <source>Field recording</source>
        <translation>Feldaufzeichnung</translation>
    </message>
    <message>
        <source>Voice note</source>
        <translation>Sprachnotiz</translation>
    </message>
    <message>
        <source>Recording of unknown kind</source>
        <translation>Aufzeichnung unbekannter Art</translation>
    </message>
    <message>
        <source>1 reading</source>
        <translation>1 Messwert</translation>
    </message>
    <message>
        <source>%1 readings</source>
        <translation>%1 Messwerte</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 Sekunde</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>d MMMM yyyy hh:mm</source>
        <comment>date and time of a recording</comment>
        <translation>d. MMMM yyyy hh:mm</translation>
    </message>
    <message>
        <source>no time stamp</source>
        <translation>kein Zeitstempel</translation>
    </message>
    <message>
        <source>loading</source>
        <translation>wird geladen</translation>
    </message>
    <message>
        <source>unreadable</source>
        <translation>unlesbar</translation>
    </message>
</context>
<context>
    <name>SaveRequest</name>
    <message>
        <source>Save PDF Report</source>
        <translation>PDF-Bericht speichern</translation>
    </message>
    <message>
        <source>Save PDF Report of the Span</source>
        <translation>PDF-Bericht des Abschnitts speichern</translation>
    </message>
    <message>
        <source>Save Audio File</source>
        <translation>Audiodatei speichern</translation>
    </message>
    <message>
        <source>Save Survey Report</source>
        <translation>Messbericht speichern</translation>
    </message>
    <message>
        <source>WAV Audio Files (*.wav)</source>
        <translation>WAV-Audiodateien (*.wav)</translation>
    </message>
    <message>
        <source>PDF Files (*.pdf)</source>
        <translation>PDF-Dateien (*.pdf)</translation>
    </message>
</context>
<context>
    <name>SavingFiles</name>
    <message>
        <source>Saving Files</source>
        <translation>Dateien werden gespeichert</translation>
    </message>
    <message>
        <source>All entries are being exported - this may take a while.
 Please be patient.</source>
        <translation>Alle Aufzeichnungen werden exportiert – das kann eine Weile dauern.
 Bitte haben Sie etwas Geduld.</translation>
    </message>
    <message>
        <source>Recording %1 of %2</source>
        <translation>Aufzeichnung %1 von %2</translation>
    </message>
    <message>
        <source>Audio recording of %1</source>
        <translation>Sprachnotiz vom %1</translation>
    </message>
    <message>
        <source>Field recording of %1</source>
        <translation>Feldaufzeichnung vom %1</translation>
    </message>
    <message>
        <source>dd-MM-yyyy HH:mm:ss</source>
        <extracomment>The start of the recording being saved, as a Qt date format</extracomment>
        <translation>dd.MM.yyyy HH:mm:ss</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source> - about %1 remaining</source>
        <translation> – noch etwa %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Archive recordings automatically</source>
        <translation>Aufzeichnungen automatisch archivieren</translation>
    </message>
    <message>
        <source>Where the archive is kept:</source>
        <translation>Speicherort des Archivs:</translation>
    </message>
    <message>
        <source>The default file (%1)</source>
        <translation>Die Standarddatei (%1)</translation>
    </message>
    <message>
        <source>Another file</source>
        <translation>Eine andere Datei</translation>
    </message>
    <message>
        <source>The archive&apos;s file (.sqlite)</source>
        <translation>Archivdatei (.sqlite)</translation>
    </message>
    <message>
        <source>Archive file</source>
        <translation>Archivdatei</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>Choose the archive file</source>
        <translation>Archivdatei auswählen</translation>
    </message>
    <message>
        <source>A PostgreSQL server</source>
        <translation>Ein PostgreSQL-Server</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>host or socket folder</source>
        <translation>Host oder Socket-Ordner</translation>
    </message>
    <message>
        <source>Server host</source>
        <translation>Server-Host</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Server port</source>
        <translation>Server-Port</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>Datenbank</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Server password</source>
        <translation>Server-Passwort</translation>
    </message>
    <message>
        <source>No keychain on this system: the password is kept only until Korvane ends.</source>
        <translation>Kein Schlüsselbund auf diesem System: Das Passwort bleibt nur erhalten, bis Korvane beendet wird.</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Berichte</translation>
    </message>
    <message>
        <source>Organisation</source>
        <translation>Organisation</translation>
    </message>
    <message>
        <source>named in the header of each PDF report</source>
        <translation>steht im Kopf jedes PDF-Berichts</translation>
    </message>
    <message>
        <source>Logo</source>
        <translation>Logo</translation>
    </message>
    <message>
        <source>No logo</source>
        <translation>Kein Logo</translation>
    </message>
    <message>
        <source>Choose the logo</source>
        <translation>Logo auswählen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the logo</source>
        <translation>Logo entfernen</translation>
    </message>
    <message>
        <source>Opening the archive…</source>
        <translation>Archiv wird geöffnet…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Archive File</source>
        <translation>Archivdatei</translation>
    </message>
    <message>
        <source>Archives (*.sqlite)</source>
        <translation>Archive (*.sqlite)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Logo for Reports</source>
        <translation>Logo für Berichte</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.bmp)</source>
        <translation>Bilder (*.png *.jpg *.jpeg *.bmp)</translation>
    </message>
</context>
<context>
    <name>SurveyWriter</name>
    <message>
        <source>Survey report: page %1 of %2 …</source>
        <translation>Messbericht: Seite %1 von %2 …</translation>
    </message>
    <message>
        <source>Survey report: reading %1 of %2 …</source>
        <translation>Messbericht: %1 von %2 wird gelesen …</translation>
    </message>
    <message>
        <source>The survey report could not be made.</source>
        <translation>Der Messbericht konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The survey report could not be saved as %1: %2</source>
        <translation>Der Messbericht konnte nicht als %1 gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>UdevRule</name>
    <message>
        <source>A meter is attached, but Korvane may not open it yet: unplug it and plug it in again (see korvane(1)).</source>
        <translation>Ein Messgerät ist angeschlossen, aber Korvane darf es noch nicht öffnen: Trennen Sie es und schließen Sie es wieder an (siehe korvane(1)).</translation>
    </message>
    <message>
        <source>A meter is attached, but Korvane may not open it: install the udev rule %1 (see korvane(1)).</source>
        <translation>Ein Messgerät ist angeschlossen, aber Korvane darf es nicht öffnen: Installieren Sie die udev-Regel %1 (siehe korvane(1)).</translation>
    </message>
</context>
<context>
    <name>VoiceNoteDetails</name>
    <message>
        <source>Started %1</source>
        <translation>Begonnen %1</translation>
    </message>
    <message>
        <source>Started: no time stamp</source>
        <translation>Begonnen: ohne Zeitstempel</translation>
    </message>
    <message>
        <source>Length %1 s</source>
        <translation>Länge %1 s</translation>
    </message>
    <message>
        <source>Spoken %1 into the field recording of %2</source>
        <translation>Gesprochen %1 nach Beginn der Feldaufzeichnung von %2</translation>
    </message>
    <message>
        <source>Looking for its field recording</source>
        <translation>Die zugehörige Feldaufzeichnung wird gesucht</translation>
    </message>
    <message>
        <source>Its field recording could not be read</source>
        <translation>Die zugehörige Feldaufzeichnung konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Not spoken during a field recording</source>
        <translation>Nicht während einer Feldaufzeichnung gesprochen</translation>
    </message>
</context>
<context>
    <name>VoiceNoteMarks</name>
    <message>
        <source>Voice note %1, loading</source>
        <translation>Sprachnotiz %1, wird geladen</translation>
    </message>
    <message>
        <source>Voice note %1, %2 s</source>
        <translation>Sprachnotiz %1, %2 s</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Korvane</source>
        <translation>Korvane</translation>
    </message>
    <message>
        <source>%1 Available</source>
        <translation>%1 verfügbar</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Software update available</source>
        <translation>Softwareaktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Erasing Device Memory...</source>
        <translation>Speicher des Messgeräts wird gelöscht …</translation>
    </message>
    <message>
        <source>Failed to save to folder</source>
        <translation>Speichern im Ordner fehlgeschlagen</translation>
    </message>
    <message>
        <source>Saved to file</source>
        <translation>In Datei gespeichert</translation>
    </message>
    <message>
        <source>Failed to save file</source>
        <translation>Speichern der Datei fehlgeschlagen</translation>
    </message>
    <message>
        <source>Saved to folder</source>
        <translation>Im Ordner gespeichert</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>Export abgebrochen</translation>
    </message>
    <message>
        <source>Copied to clipboard</source>
        <translation>In die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>KORVANE</source>
        <translation>KORVANE</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>RST</source>
        <translation>RST</translation>
    </message>
    <message>
        <source>Device restarting</source>
        <translation>Messgerät startet neu</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>CLR</translation>
    </message>
    <message>
        <source>Version %1 is up to date</source>
        <translation>Version %1 ist aktuell</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Not Connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Web site</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Open archive</source>
        <translation>Archiv öffnen</translation>
    </message>
    <message>
        <source>Export all recordings</source>
        <translation>Alle Aufzeichnungen exportieren</translation>
    </message>
    <message>
        <source>Restart the meter</source>
        <translation>Messgerät neu starten</translation>
    </message>
    <message>
        <source>Erase the meter</source>
        <translation>Messgerät löschen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Version %1, %2</source>
        <translation>Version %1, %2</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Connected, meter %1, firmware %2, diagnostics</source>
        <translation>Verbunden, Messgerät %1, Firmware %2, Diagnose</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>Export All Recordings</source>
        <translation>Alle Aufzeichnungen exportieren</translation>
    </message>
    <message>
        <source>Resize the window</source>
        <translation>Fenstergröße ändern</translation>
    </message>
    <message>
        <source>Writing the survey report</source>
        <translation>Messbericht wird erstellt</translation>
    </message>
    <message>
        <source>No survey report written</source>
        <translation>Kein Messbericht gespeichert</translation>
    </message>
    <message>
        <source>Survey report cancelled</source>
        <translation>Messbericht abgebrochen</translation>
    </message>
</context>
</TS>
