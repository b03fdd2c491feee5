// An inverter type file for the tests: run command r001 (register 1), frequency r002 right
// after it (0.01 Hz), status r044, monitors and contacts, and n-parameters from register 256.
#pragma once

#include <QByteArray>

inline QByteArray InverterTypeFile(const QByteArray &names = QByteArray(), bool withFrequency = true)
{
    QByteArray t = "[Params]\nModel=Test\nname0=r\nRange0=1-44\nfill0=00\nlen0=3\n"
                   "name1=n\nRange1=1-40\nfill1=00\nlen1=3\nbase1=256\n";
    t += "[r001]\nt=L\nn=Run command\n";
    if (withFrequency)
        t += "[r002]\nt=D\nn=Frequency\nm=0.01\n";
    t += "[r003]\nt=L\nn=Reverse command\n"
         "[r009]\nt=L\nn=Outputs\n[r032]\nt=L\nn=Outputs read\n[r035]\nt=DR\nm=0.01\nn=Reference\n"
         "[r036]\nt=DR\nm=0.01\nn=Output frequency\n[r039]\nt=DR\nm=0.1\nn=Current\n"
         "[r040]\nt=DR\nm=0.1\nn=Voltage\n[r043]\nt=LR\nn=Inputs\n[r044]\nt=LR\nn=Status\n"
         "[n012]\nt=D\nm=0.1\nf=60\nn=Max Hz\n[n013]\nt=D\nm=0.1\nf=400\nn=Max V\n"
         "[n017]\nt=D\nm=0.1\nf=1.5\nn=Min Hz\n[n019]\nt=D\nm=0.1\nf=10\nn=Acceleration\n"
         "[n020]\nt=D\nm=0.1\nf=10\nn=Deceleration\n[n032]\nt=D\nm=0.1\nf=20\nn=Rated current\n";
    if (!names.isEmpty())
        t += "[Names]\n" + names;
    return t;
}
