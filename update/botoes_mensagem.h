#pragma once

// The buttons a question may offer, in the order that gives their values 0, 1, 2.
enum TMyButtons { mbSim, mbNao, mbOk };
