#!/usr/bin/env node
// The icnspack command.
'use strict';
require('./run.js')('icnspack');
